/*
 * Simulates advert networks in two ways. The desktop ones run on a clock: a load sets a due time,
 * `poll` completes it once that time is reached, and a show lasts until it is closed, by `poll`
 * itself when there is no window. Interstitials and videos consult one full-screen record, which
 * `shareScreen` can make common to both, so that one blocks the other and the cap spans them. The
 * recording ones have no clock: they log calls as text, and their state moves only when the
 * finish, set and close methods are called.
 */
#include "platform/services/adverts.h"

#include <algorithm>
#include <exception>

#include "platform/core/log.h"

namespace cm {

namespace {

const char* positionName(AdPosition p) { return p == AdPosition::Top ? "top" : "bottom"; }

// Runs network handlers; a handler that throws is logged and the others still run.
void fire(const std::vector<std::function<void()>>& handlers, Log* log, const char* what) {
    // A handler may register another one on the same advert, which could move the vector under the
    // loop. The copy keeps the walk valid, and a handler added now first runs at the next event.
    auto copy = handlers;
    for (auto& h : copy) {
        try {
            if (h) h();
        } catch (const std::exception& e) {
            if (log) log->error(std::string("advert network: a ") + what + " handler failed: " + e.what());
        }
    }
}

}  // namespace

// ---- desktop interstitial network -----------------------------------------------------------

struct DesktopBanner;
struct DesktopInterstitial;

// Shared by the network and the handles it gives out, so a handle kept by game code still has its
// options, clock and log after the network object is gone.
struct DesktopInterstitialNetwork::State {
    DesktopAdvertOptions options;
    std::function<double()> clock;
    Log* log = nullptr;
    // Banners stay on screen for the whole run once created, as the network's own views do.
    std::vector<std::shared_ptr<DesktopBanner>> banners;
    // Weak, because the caller owns an interstitial: one that is dropped before it shows simply
    // disappears, and its entry is swept out by the next `createInterstitial`.
    std::vector<std::weak_ptr<DesktopInterstitial>> interstitials;
    // Held while on screen, so the placeholder outlives a scene load that drops its owner.
    std::shared_ptr<DesktopInterstitial> showing;
    std::shared_ptr<FullScreenAdverts> screen = std::make_shared<FullScreenAdverts>();
    int shown = 0;
    int failed = 0;

    // Without a clock the time stays at 0, so a load with a positive `readySeconds` never comes
    // due, while one with 0 completes at the next poll.
    double now() const { return clock ? clock() : 0.0; }
    void say(const std::string& line) const { if (log) log->info(line); }
};

struct DesktopBanner : BannerView {
    std::shared_ptr<DesktopInterstitialNetwork::State> state;
    std::string unitId;
    AdSize size;
    AdPosition position = AdPosition::Top;
    // Never goes back to false: a later load, even a failed one, leaves the banner visible.
    bool loaded = false;
    double dueAt = -1;   // a load is on its way while >= 0
    std::vector<std::function<void()>> handlers;

    void load(const AdRequest&) override {
        if (state->options.failLoads) {
            dueAt = -1;
            ++state->failed;
            state->say("advert: banner " + unitId + " failed to load");
            return;
        }
        // The load completes in `poll`, even with a delay of 0, so a handler attached just after
        // this call still hears of it. With `readySeconds` 2 and a load at 5, a poll at 6.9 does
        // nothing and one at 7 fires. Loading again before then moves the due time and still gives
        // one event.
        dueAt = state->now() + state->options.readySeconds;
    }
    void onLoaded(std::function<void()> handler) override { handlers.push_back(std::move(handler)); }
};

struct DesktopInterstitial : InterstitialAd, std::enable_shared_from_this<DesktopInterstitial> {
    std::shared_ptr<DesktopInterstitialNetwork::State> state;
    std::string unitId;
    bool loaded = false;
    double dueAt = -1;
    std::vector<std::function<void()>> handlers;

    void load(const AdRequest&) override {
        // A new load gives up the advert in hand, also when the load then fails.
        loaded = false;
        if (state->options.failLoads) {
            dueAt = -1;
            ++state->failed;
            state->say("advert: interstitial " + unitId + " failed to load");
            return;
        }
        dueAt = state->now() + state->options.readySeconds;
    }
    // Loaded, and the network would serve it now: nothing else full-screen, and not capped.
    bool isLoaded() override {
        return loaded && !state->screen->showing() &&
               !state->screen->capped(state->now(), state->options.fullScreenCapSeconds);
    }
    void show() override {
        if (!isLoaded() || state->showing) return;
        loaded = false;
        // Needs the object to be owned by a shared_ptr already, which `createInterstitial` sees
        // to.
        state->showing = shared_from_this();
        state->screen->interstitialShowing = true;
        // The cap counts from the moment of showing, not of closing.
        state->screen->lastCountedShowAt = state->now();
        ++state->shown;
        state->say("advert: interstitial " + unitId + " shown");
    }
    void onClosed(std::function<void()> handler) override { handlers.push_back(std::move(handler)); }
};

DesktopInterstitialNetwork::DesktopInterstitialNetwork(DesktopAdvertOptions options, std::function<double()> clock, Log* log)
    : state_(std::make_shared<State>()) {
    state_->options = options;
    state_->clock = std::move(clock);
    state_->log = log;
}

// Handles point back at the state; let go of the ones the state holds so nothing keeps itself alive.
DesktopInterstitialNetwork::~DesktopInterstitialNetwork() {
    // The state holds banners and each banner holds the state, a cycle that would keep both in
    // memory. Handles the caller still has remain valid, but no poll will complete their loads.
    state_->banners.clear();
    state_->showing.reset();
}

std::shared_ptr<BannerView> DesktopInterstitialNetwork::createBanner(const std::string& adUnitId, AdSize size, AdPosition position) {
    auto b = std::make_shared<DesktopBanner>();
    b->state = state_;
    b->unitId = adUnitId;
    b->size = size;
    b->position = position;
    state_->banners.push_back(b);
    return b;
}

std::shared_ptr<InterstitialAd> DesktopInterstitialNetwork::createInterstitial(const std::string& adUnitId) {
    auto i = std::make_shared<DesktopInterstitial>();
    i->state = state_;
    i->unitId = adUnitId;
    auto& list = state_->interstitials;
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& w) { return w.expired(); }), list.end());
    list.push_back(i);
    return i;
}

void DesktopInterstitialNetwork::poll() {
    double now = state_->now();
    // Goes by index and holds its own pointer, because a loaded handler may create another banner
    // and so grow the vector.
    for (size_t k = 0; k < state_->banners.size(); ++k) {
        auto b = state_->banners[k];
        if (b->dueAt < 0 || now < b->dueAt) continue;
        // Cleared before the handlers run, so a handler that calls `load` again sets a new due
        // time that is not wiped afterwards.
        b->dueAt = -1;
        b->loaded = true;
        fire(b->handlers, state_->log, "banner loaded");
    }
    for (auto& w : state_->interstitials)
        if (auto i = w.lock())
            if (i->dueAt >= 0 && now >= i->dueAt) {
                i->dueAt = -1;
                i->loaded = true;
            }
    // With no window nobody can press close, so the advert ends at the first poll after it was
    // shown and its closed handlers still run.
    if (state_->showing && !state_->options.window) closeInterstitial();
}

bool DesktopInterstitialNetwork::bannerVisible() const {
    for (auto& b : state_->banners)
        if (b->loaded) return true;
    return false;
}

// The size of the first loaded banner in order of creation, or a default `AdSize` when none has
// loaded.
AdSize DesktopInterstitialNetwork::bannerSize() const {
    for (auto& b : state_->banners)
        if (b->loaded) return b->size;
    return {};
}

bool DesktopInterstitialNetwork::interstitialShowing() const { return state_->showing != nullptr; }

std::string DesktopInterstitialNetwork::showingUnitId() const {
    return state_->showing ? state_->showing->unitId : std::string();
}

void DesktopInterstitialNetwork::closeInterstitial() {
    // Runs while the interstitial still counts as showing, so `showingUnitId` still names it here.
    if (state_->showing && onClosing) onClosing();
    // Taken out of the state before the closed handlers run: they find the screen free and may
    // load or show the next advert. The local pointer keeps this one alive until they are done,
    // even if its owner has dropped it.
    auto shown = std::move(state_->showing);
    state_->showing.reset();
    if (!shown) return;
    state_->screen->interstitialShowing = false;
    state_->say("advert: interstitial " + shown->unitId + " closed");
    fire(shown->handlers, state_->log, "interstitial closed");
}

int DesktopInterstitialNetwork::interstitialsShown() const { return state_->shown; }
int DesktopInterstitialNetwork::failedLoads() const { return state_->failed; }
DesktopAdvertOptions& DesktopInterstitialNetwork::options() { return state_->options; }
bool DesktopInterstitialNetwork::bannerCreated() const { return !state_->banners.empty(); }

// Call this before anything is shown: the flags and the last show time in the old record are not
// carried over. Null keeps the current record.
void DesktopInterstitialNetwork::shareScreen(std::shared_ptr<FullScreenAdverts> screen) {
    if (screen) state_->screen = std::move(screen);
}

const std::shared_ptr<FullScreenAdverts>& DesktopInterstitialNetwork::screen() const { return state_->screen; }

// ---- desktop video network ------------------------------------------------------------------

DesktopVideoNetwork::DesktopVideoNetwork(DesktopAdvertOptions o, std::function<double()> clock, Log* log)
    : options(o), clock_(std::move(clock)), log_(log) {
    startedAt_ = clock_ ? clock_() : 0.0;
}

// A placement is entered when first asked about, but its wait counts from the network's start.
// Started at 10 with `readySeconds` 2, it is due at 12, so a first question at 30 finds it ready.
// The reference is good only until another placement is added.
double& DesktopVideoNetwork::readyAt(const std::string& placement) {
    for (auto& [name, at] : readyAt_)
        if (name == placement) return at;
    readyAt_.emplace_back(placement, startedAt_ + options.readySeconds);
    return readyAt_.back().second;
}

bool DesktopVideoNetwork::isReady() { return isReady(std::string()); }

bool DesktopVideoNetwork::isReady(const std::string& placement) {
    if (options.failLoads || showing_ || screen_->showing()) return false;
    double t = now();
    // The default placement is the full-screen advert the cap counts; a named one is asked for.
    if (placement.empty() && screen_->capped(t, options.fullScreenCapSeconds)) return false;
    return t >= readyAt(placement);
}

void DesktopVideoNetwork::show() { show(std::string()); }

void DesktopVideoNetwork::show(const std::string& placement) {
    // A failed load is counted here, when a show is tried, as videos have no load call of their
    // own.
    if (options.failLoads && !showing_) {
        ++failed_;
        if (log_) log_->info("advert: video " + (placement.empty() ? std::string("(default placement)") : placement) + " failed to load");
        return;
    }
    if (!isReady(placement)) return;
    double t = now();
    readyAt(placement) = t + options.readySeconds;   // the next video loads behind this one
    showing_ = true;
    screen_->videoShowing = true;
    if (placement.empty()) screen_->lastCountedShowAt = t;
    showingPlacement_ = placement;
    ++shown_;
    if (log_) log_->info("advert: video " + (placement.empty() ? std::string("(default placement)") : placement) + " shown");
}

void DesktopVideoNetwork::poll() {
    if (showing_ && !options.window) closeVideo();
}

void DesktopVideoNetwork::closeVideo() {
    if (!showing_) return;
    // Comes before the flags are cleared, so the callback can still read which placement is
    // ending.
    if (onClosing) onClosing();
    showing_ = false;
    screen_->videoShowing = false;
    showingPlacement_.clear();
}

// ---- recording stand-ins --------------------------------------------------------------------

struct RecordingInterstitialNetwork::Banner : BannerView {
    RecordingInterstitialNetwork* network = nullptr;
    bool pending = false;
    std::vector<std::function<void()>> handlers;
    void load(const AdRequest&) override {
        // The log keeps the order of calls across banners and interstitials, and the unit id
        // appears only in the create entries.
        network->calls.push_back("banner.load");
        pending = true;
    }
    void onLoaded(std::function<void()> handler) override {
        network->calls.push_back("banner.onLoaded");
        handlers.push_back(std::move(handler));
    }
};

struct RecordingInterstitialNetwork::Interstitial : InterstitialAd {
    RecordingInterstitialNetwork* network = nullptr;
    bool loaded = false;
    bool pending = false;
    bool showing = false;
    std::vector<std::function<void()>> handlers;
    void load(const AdRequest&) override {
        network->calls.push_back("interstitial.load");
        loaded = false;
        pending = true;
    }
    bool isLoaded() override {
        network->calls.push_back("interstitial.isLoaded");
        return loaded;
    }
    void show() override {
        // Logged before the test, so an attempt to show an advert that is not loaded is recorded
        // too.
        network->calls.push_back("interstitial.show");
        if (!loaded) return;
        loaded = false;
        showing = true;
    }
    void onClosed(std::function<void()> handler) override {
        network->calls.push_back("interstitial.onClosed");
        handlers.push_back(std::move(handler));
    }
};

std::shared_ptr<BannerView> RecordingInterstitialNetwork::createBanner(const std::string& adUnitId, AdSize size, AdPosition position) {
    calls.push_back("banner.create " + adUnitId + " " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                    " " + positionName(position));
    auto b = std::make_shared<Banner>();
    // A plain pointer: banners and interstitials must not be called once this network is gone.
    b->network = this;
    banners.push_back(b);
    return b;
}

std::shared_ptr<InterstitialAd> RecordingInterstitialNetwork::createInterstitial(const std::string& adUnitId) {
    calls.push_back("interstitial.create " + adUnitId);
    auto i = std::make_shared<Interstitial>();
    i->network = this;
    interstitials.push_back(i);
    return i;
}

void RecordingInterstitialNetwork::finishBannerLoads() {
    for (size_t k = 0; k < banners.size(); ++k) {
        auto b = banners[k];
        if (!b->pending) continue;
        // Cleared first, so a handler that loads again leaves the banner pending for the next call
        // of this method.
        b->pending = false;
        fire(b->handlers, nullptr, "banner loaded");
    }
}

void RecordingInterstitialNetwork::finishInterstitialLoads() {
    for (auto& i : interstitials)
        if (i->pending) {
            i->pending = false;
            i->loaded = true;
        }
}

// Sets all interstitials at once and drops their pending loads, so a later
// `finishInterstitialLoads` does not overturn the choice.
void RecordingInterstitialNetwork::setInterstitialLoaded(bool loaded) {
    for (auto& i : interstitials) {
        i->pending = false;
        i->loaded = loaded;
    }
}

// Only interstitials whose `show` succeeded get the closed event, once for each show.
void RecordingInterstitialNetwork::closeInterstitial() {
    for (size_t k = 0; k < interstitials.size(); ++k) {
        auto i = interstitials[k];
        if (!i->showing) continue;
        i->showing = false;
        fire(i->handlers, nullptr, "interstitial closed");
    }
}

// Matches the whole entry: "banner.create" alone does not count entries that carry a unit id and
// size.
int RecordingInterstitialNetwork::count(const std::string& call) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

bool RecordingVideoNetwork::isReady() {
    calls.push_back("video.isReady");
    return defaultReady;
}

// A placement never passed to `setReady` or listed in `placementsReady` is not ready.
// `defaultReady` plays no part here.
bool RecordingVideoNetwork::isReady(const std::string& placement) {
    calls.push_back("video.isReady " + placement);
    for (auto& [name, ready] : placementsReady)
        if (name == placement) return ready;
    return false;
}

// Only recorded: readiness is neither checked nor used up, so a test changes it itself.
void RecordingVideoNetwork::show() { calls.push_back("video.show"); }
void RecordingVideoNetwork::show(const std::string& placement) { calls.push_back("video.show " + placement); }

void RecordingVideoNetwork::setReady(const std::string& placement, bool ready) {
    for (auto& [name, r] : placementsReady)
        if (name == placement) {
            r = ready;
            return;
        }
    placementsReady.emplace_back(placement, ready);
}

int RecordingVideoNetwork::count(const std::string& call) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

}  // namespace cm
