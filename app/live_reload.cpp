/*
 * Watches the content folder and loads the running scene again when its files change. poll, called
 * regularly, compares file stamps, waits until they settle and calls reload, which can also be
 * called directly. reload carries the player's place and the plain static values over to the new
 * scene, and poll writes those statics once more after the next frame.
 */
#include "app/live_reload.h"

#include <system_error>

#include "platform/scenefile/scene_file.h"
#include "platform/ui/overlay.h"

namespace game {

namespace {

constexpr auto kLookEvery = std::chrono::milliseconds(250);
constexpr auto kNoticeFor = std::chrono::seconds(2);

bool keptAcrossReload(cm::ValueKind k) {
    // Values only: statics that point at a single instance belong to the new scene's objects.
    return k == cm::ValueKind::Bool || k == cm::ValueKind::Int || k == cm::ValueKind::Float ||
           k == cm::ValueKind::String || k == cm::ValueKind::Vec3 || k == cm::ValueKind::Color;
}

}  // namespace

LiveReload::LiveReload(cm::Engine& engine, std::string contentDir)
    : engine_(engine), contentDir_(std::move(contentDir)) {}

void LiveReload::setWatching(bool on) {
    watching_ = on;
    // The current files become the baseline, so edits made before watching began do not cause a
    // reload.
    if (on) stamps_ = scan();
    changeSeen_ = false;
}

LiveReload::Stamps LiveReload::scan() const {
    Stamps out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(contentDir_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // A separate error code, so that a file which vanishes during the scan is left out without
        // ending the walk, which tests ec.
        std::error_code fe;
        const auto ext = it->path().extension();
        if (!it->is_regular_file(fe) || (ext != ".json" && ext != ".glb" && ext != ".gltf")) continue;
        auto time = it->last_write_time(fe);
        auto size = it->file_size(fe);
        if (!fe) out[it->path().string()] = {time, size};
    }
    return out;
}

void LiveReload::poll() {
    // Stands ahead of the watching test so that it also serves a reload called directly.
    if (!statics_.empty() && engine_.frameCount() > reloadFrame_) {
        for (const auto& [s, v] : statics_) s->write(v);
        statics_.clear();
    }
    auto now = std::chrono::steady_clock::now();
    // Only the notice of a success times out; a failure stays on screen until another reload
    // replaces it.
    if (noticeId_ != 0 && lastError_.empty() && now >= noticeUntil_) {
        cm::screenOverlays(engine_).hide(noticeId_);
        noticeId_ = 0;
    }
    if (!watching_ || now < nextLook_) return;
    nextLook_ = now + kLookEvery;
    Stamps current = scan();
    // A save seen at one look is loaded at the next, about 250 ms later, if the stamps held still.
    // If they changed again, the wait starts over.
    if (current != stamps_) {
        stamps_ = std::move(current);
        changeSeen_ = true;   // look once more before reading: the editor may still be writing
        return;
    }
    if (!changeSeen_) return;
    changeSeen_ = false;
    reload();
}

void LiveReload::showNotice(bool failed, const std::string& text) {
    auto& overlays = cm::screenOverlays(engine_);
    if (noticeId_ != 0) overlays.hide(noticeId_);
    cm::ScreenOverlay o;
    o.kind = cm::ScreenOverlay::Kind::BannerBottom;
    o.title = failed ? "Reload failed" : "Reloaded";
    o.text = text;
    o.color = failed ? cm::Color{0.62f, 0.1f, 0.1f, 0.95f} : cm::Color{0.1f, 0.42f, 0.2f, 0.9f};
    noticeId_ = overlays.show(std::move(o));
    noticeUntil_ = std::chrono::steady_clock::now() + kNoticeFor;
}

std::string LiveReload::reload() {
    const std::string scene = engine_.currentScene();
    auto* loader = dynamic_cast<cm::SceneFileLoader*>(engine_.sceneLoader());
    std::string error;
    if (scene.empty()) error = "no scene is running";
    else if (!loader) error = "the scenes do not come from files";
    if (error.empty()) {
        // What stays: where the player stands, and the shared statics.
        bool hadPlayer = false;
        cm::Vec3 position;
        cm::Quat rotation;
        if (cm::SceneObject* player = engine_.findWithTag("Player")) {
            hadPlayer = true;
            position = player->transform().position();
            rotation = player->transform().rotation();
        }
        std::vector<std::pair<const cm::StaticInfo*, cm::Value>> statics;
        for (const auto& [name, s] : engine_.types.statics())
            if (keptAcrossReload(s.kind)) statics.emplace_back(&s, s.read());

        // After forgetCache, either restoreCache or keepFresh has to follow, so a new way out
        // between them must call one too.
        loader->forgetCache();
        error = engine_.loadSceneNow(scene);
        if (!error.empty()) {
            loader->restoreCache();
        } else {
            loader->keepFresh();
            for (const auto& [s, v] : statics) s->write(v);
            // Start calls (next frame) may reset some of them; they are written once more after.
            statics_ = std::move(statics);
            reloadFrame_ = engine_.frameCount();
            // Looked up again because the load replaced the scene's objects; the earlier pointer
            // must not be used here.
            if (cm::SceneObject* player = engine_.findWithTag("Player"); player && hadPlayer) {
                player->transform().setPosition(position);
                player->transform().setRotation(rotation);
            }
        }
    }
    lastError_ = error;
    if (error.empty()) {
        ++reloads_;
        engine_.log.info("live reload: reloaded scene '" + scene + "' from its files");
        showNotice(false, scene);
    } else {
        engine_.log.error("live reload: could not reload '" + scene + "': " + error + "; the scene keeps running");
        showNotice(true, error);
    }
    // Called after success and failure alike, including when no scene was running; an empty error
    // means success.
    if (onReload) onReload(scene, error);
    return error;
}

}  // namespace game
