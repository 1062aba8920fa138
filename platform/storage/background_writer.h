#pragma once
// One thread that writes small files off the frame. The main thread hands it the finished bytes
// of a file; while a write is under way, newer content for the same file replaces whatever was
// still waiting, so only the newest pending content is ever written, one write at a time, in the
// order the contents were handed over: the file never goes back to an older content. Each write
// goes through `replaceFileAtomically`. Destroying the writer waits for the last write.
//
// The game's own logic stays on the main thread; this is plumbing under the preference store.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace cm {

class BackgroundFileWriter {
public:
    enum class Mode { Atomic, InPlace };

    struct Outcome {
        uint64_t number = 0;   // which handed-over content (0: none finished yet)
        bool ok = true;
        std::string error;     // why it failed
        uint64_t writes = 0;   // successful writes of this file so far
        uint64_t written = 0;  // the newest content the file holds (0: none written)
    };

    BackgroundFileWriter() = default;
    ~BackgroundFileWriter();
    BackgroundFileWriter(const BackgroundFileWriter&) = delete;
    BackgroundFileWriter& operator=(const BackgroundFileWriter&) = delete;

    // Hands over `bytes` to become the file at `path`; returns the content's number (1, 2, ...).
    uint64_t submit(const std::string& path, std::string bytes, Mode mode = Mode::Atomic);
    // Blocks until every content handed over so far is written or has failed.
    void waitUntilIdle();
    // The last finished write of `path`.
    Outcome lastOutcome(const std::string& path) const;
    // Numbered contents handed over and not yet finished (being written or waiting).
    bool busy() const;

    // Test hook, run on the writer thread before each write.
    std::function<void()> beforeEachWrite;

private:
    struct Job {
        std::string bytes;
        uint64_t number = 0;
        Mode mode = Mode::Atomic;
    };
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;   // new work, or stop
    std::condition_variable idle_;   // a write finished
    std::map<std::string, Job> pending_;
    std::map<std::string, Outcome> outcomes_;
    int writing_ = 0;
    uint64_t nextNumber_ = 1;
    bool stopping_ = false;
    std::thread thread_;   // started with the first submission
};

}  // namespace cm
