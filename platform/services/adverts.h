#pragma once
// The two advert networks the game asks for adverts, as interfaces, with a desktop stand-in
// (ready after a delay, a visible placeholder in the window) and a recording stand-in for tests.
//
// The interstitial network serves a banner view and full-screen interstitials; the video network
// serves video adverts by placement. Loads finish later, on the main thread: the stand-ins
// deliver "loaded" from the engine's per-frame poll, "closed" when the placeholder is closed.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cm {

struct AdSize {
    int width = 320;
    int height = 50;
};
enum class AdPosition { Top, Bottom };
// The network's ad request; the game only ever sends an empty one.
struct AdRequest {};

class BannerView {
public:
    virtual ~BannerView() = default;
    virtual void load(const AdRequest& request) = 0;
    // Called each time the banner reports a load.
    virtual void onLoaded(std::function<void()> handler) = 0;
};

class InterstitialAd {
public:
    virtual ~InterstitialAd() = default;
    virtual void load(const AdRequest& request) = 0;
    virtual bool isLoaded() = 0;
    virtual void show() = 0;
    virtual void onClosed(std::function<void()> handler) = 0;
};

class InterstitialNetwork {
public:
    virtual ~InterstitialNetwork() = default;
    virtual std::shared_ptr<BannerView> createBanner(const std::string& adUnitId, AdSize size, AdPosition position) = 0;
    virtual std::shared_ptr<InterstitialAd> createInterstitial(const std::string& adUnitId) = 0;
};

class VideoNetwork {
public:
    virtual ~VideoNetwork() = default;
    virtual bool isReady() = 0;                                  // the default placement
    virtual bool isReady(const std::string& placement) = 0;
    virtual void show() = 0;
    virtual void show(const std::string& placement) = 0;
};

class Log;

// ---- desktop stand-ins --------------------------------------------------------------------------

struct DesktopAdvertOptions {
    double readySeconds = 2.0;   // real seconds from a load (or a show) until an advert is ready
    bool failLoads = false;      // loads never finish (a network with no fill)
    // In a window a shown advert stays until its close control is pressed; without one it closes
    // at the next poll, so headless play still reaches "closed".
    bool window = false;
    // The frequency cap, as real networks have one: at most one full-screen advert (an
    // interstitial, or a video in the default placement) per this many real seconds, counted
    // from when one shows; 0 caps nothing. While capped the network has nothing ready. A video
    // in a named placement (the rewarded one the player asks for) is neither capped nor counted.
    double fullScreenCapSeconds = 0;
};

// The screen as the two desktop networks share it: only one full-screen advert shows at a time,
// and the cap counts the adverts of both (a phone's two advert SDKs, mediated, behave so).
struct FullScreenAdverts {
    bool interstitialShowing = false;
    bool videoShowing = false;
    double lastCountedShowAt = -1;   // real time of the last capped advert shown; < 0: none yet
    bool showing() const { return interstitialShowing || videoShowing; }
    bool capped(double now, double capSeconds) const {
        return capSeconds > 0 && lastCountedShowAt >= 0 && now - lastCountedShowAt < capSeconds;
    }
};

class DesktopInterstitialNetwork : public InterstitialNetwork {
public:
    // `clock` reads real time in seconds (the engine's unscaled time, so a paused game still
    // gets its adverts ready). `log` may be null.
    DesktopInterstitialNetwork(DesktopAdvertOptions options, std::function<double()> clock, Log* log);
    ~DesktopInterstitialNetwork() override;

    std::shared_ptr<BannerView> createBanner(const std::string& adUnitId, AdSize size, AdPosition position) override;
    std::shared_ptr<InterstitialAd> createInterstitial(const std::string& adUnitId) override;

    // Finishes loads that came due and closes headless placeholders; the engine polls this.
    void poll();

    // What the window should draw: a strip at the top for a loaded banner, a full-screen panel
    // with a close control while an interstitial shows.
    bool bannerVisible() const;
    AdSize bannerSize() const;
    bool interstitialShowing() const;
    std::string showingUnitId() const;
    // The placeholder's close control: the interstitial reports "closed".
    void closeInterstitial();
    // Runs as a shown interstitial is closed (a session recorder notes it).
    std::function<void()> onClosing;

    int interstitialsShown() const;
    // Banner and interstitial loads that found no fill.
    int failedLoads() const;
    DesktopAdvertOptions& options();
    // Whether a banner view was made (its strip is kept for it from then on, loaded or not).
    bool bannerCreated() const;
    // Shares the screen (and the cap's count) with another network.
    void shareScreen(std::shared_ptr<FullScreenAdverts> screen);
    const std::shared_ptr<FullScreenAdverts>& screen() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

class DesktopVideoNetwork : public VideoNetwork {
public:
    DesktopVideoNetwork(DesktopAdvertOptions options, std::function<double()> clock, Log* log);

    bool isReady() override;
    bool isReady(const std::string& placement) override;
    void show() override;
    void show(const std::string& placement) override;

    void poll();
    // A full-screen placeholder with a close control while a video shows.
    bool videoShowing() const { return showing_; }
    // The placement shown; empty for the default placement.
    const std::string& showingPlacement() const { return showingPlacement_; }
    void closeVideo();
    std::function<void()> onClosing;   // as the interstitial network's
    int videosShown() const { return shown_; }
    // Videos asked for while the network has no fill.
    int failedLoads() const { return failed_; }
    void shareScreen(std::shared_ptr<FullScreenAdverts> screen) { screen_ = std::move(screen); }

    DesktopAdvertOptions options;

private:
    double& readyAt(const std::string& placement);
    double now() const { return clock_ ? clock_() : 0.0; }
    std::shared_ptr<FullScreenAdverts> screen_ = std::make_shared<FullScreenAdverts>();
    std::function<double()> clock_;
    Log* log_;
    double startedAt_ = 0;
    std::vector<std::pair<std::string, double>> readyAt_;   // placement -> real time it is ready
    bool showing_ = false;
    std::string showingPlacement_;
    int shown_ = 0;
    int failed_ = 0;
};

// ---- recording stand-ins ------------------------------------------------------------------------

// Every call, in order, as readable lines ("banner.create BANNER 320x50 top", "interstitial.show",
// "video.isReady rewardedVideo"); tests set readiness and finish loads by hand.
class RecordingInterstitialNetwork : public InterstitialNetwork {
public:
    std::shared_ptr<BannerView> createBanner(const std::string& adUnitId, AdSize size, AdPosition position) override;
    std::shared_ptr<InterstitialAd> createInterstitial(const std::string& adUnitId) override;

    // Finishes the pending banner loads: each fires the banner's loaded handlers.
    void finishBannerLoads();
    // Finishes the pending interstitial loads (or sets the state directly).
    void finishInterstitialLoads();
    void setInterstitialLoaded(bool loaded);
    // The shown interstitial is closed by the player.
    void closeInterstitial();

    std::vector<std::string> calls;
    int count(const std::string& call) const;
    void clearCalls() { calls.clear(); }

    struct Banner;
    struct Interstitial;
    std::vector<std::shared_ptr<Banner>> banners;
    std::vector<std::shared_ptr<Interstitial>> interstitials;
};

class RecordingVideoNetwork : public VideoNetwork {
public:
    bool isReady() override;
    bool isReady(const std::string& placement) override;
    void show() override;
    void show(const std::string& placement) override;

    void setReady(bool ready) { defaultReady = ready; }
    void setReady(const std::string& placement, bool ready);

    bool defaultReady = false;
    std::vector<std::pair<std::string, bool>> placementsReady;
    std::vector<std::string> calls;
    int count(const std::string& call) const;
    void clearCalls() { calls.clear(); }
};

}  // namespace cm
