#pragma once
// Live reload for designers: the current scene is read again from its files (the scene, its
// fragments, templates and assets) while the game runs, by a key in the window or whenever a
// file of the content folder changes (`--watch`). The player keeps its place and the shared
// statics keep their values. A file that does not load is reported on screen and in the log,
// and the running scene stays as it was. Watched: the folder's JSON files and models.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace game {

class LiveReload {
public:
    LiveReload(cm::Engine& engine, std::string contentDir);

    // Watching the content folder's files for changes (`--watch`).
    void setWatching(bool on);
    bool watching() const { return watching_; }

    // Between frames: with watching on, a change seen on two looks in a row (so a file half
    // written by an editor is not read) reloads the scene. Also hides the "reloaded" notice.
    void poll();

    // Reloads the current scene now. Returns the error, empty on success.
    std::string reload();

    // After every attempt: the scene's name and the error (empty on success).
    std::function<void(const std::string& scene, const std::string& error)> onReload;

    int reloads() const { return reloads_; }
    const std::string& lastError() const { return lastError_; }

private:
    using Stamps = std::map<std::string, std::pair<std::filesystem::file_time_type, uintmax_t>>;
    Stamps scan() const;
    void showNotice(bool failed, const std::string& text);

    cm::Engine& engine_;
    std::string contentDir_;
    bool watching_ = false;
    Stamps stamps_;
    bool changeSeen_ = false;
    std::chrono::steady_clock::time_point nextLook_{};
    std::chrono::steady_clock::time_point noticeUntil_{};
    int noticeId_ = 0;
    int reloads_ = 0;
    std::string lastError_;
    // The statics as they were, written again once the new scene's start calls have run.
    std::vector<std::pair<const cm::StaticInfo*, cm::Value>> statics_;
    uint64_t reloadFrame_ = 0;
};

}  // namespace game
