/*
 * Hands file contents to one worker thread through a map with one slot per path. `submit` fills
 * the slot and wakes `run`, which takes one job at a time, writes it and records an outcome that
 * `lastOutcome` copies out. The maps and counters are touched under `mutex_`, which is released
 * during the disk work, so a slow write does not hold up a caller.
 */
#include "platform/storage/background_writer.h"

#include "platform/storage/atomic_file.h"

namespace cm {

BackgroundFileWriter::~BackgroundFileWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();   // the thread empties the queue before it ends
}

uint64_t BackgroundFileWriter::submit(const std::string& path, std::string bytes, Mode mode) {
    uint64_t number;
    {
        std::lock_guard lock(mutex_);
        number = nextNumber_++;
        pending_[path] = Job{std::move(bytes), number, mode};   // an older waiting content is dropped
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
    return number;
}

void BackgroundFileWriter::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return pending_.empty() && writing_ == 0; });
}

BackgroundFileWriter::Outcome BackgroundFileWriter::lastOutcome(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = outcomes_.find(path);
    return it == outcomes_.end() ? Outcome{} : it->second;
}

bool BackgroundFileWriter::busy() const {
    std::lock_guard lock(mutex_);
    return !pending_.empty() || writing_ != 0;
}

void BackgroundFileWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (pending_.empty()) return;   // stopping, and nothing is left to write
        // This is the path that sorts first, not the one submitted first; submission order holds
        // only within one path.
        auto first = pending_.begin();
        std::string path = first->first;
        Job job = std::move(first->second);
        pending_.erase(first);
        // Raised before the lock is released: with the map already empty, `waitUntilIdle` would
        // otherwise return during the write.
        ++writing_;
        lock.unlock();

        if (beforeEachWrite) beforeEachWrite();
        std::string error = job.mode == Mode::InPlace ? overwriteFileInPlace(path, job.bytes)
                                                      : replaceFileAtomically(path, job.bytes);

        lock.lock();
        // The entry is updated, not replaced: if content 1 was written and content 2 fails,
        // `number` is 2 and `written` stays 1.
        Outcome& o = outcomes_[path];
        o.number = job.number;
        o.ok = error.empty();
        o.error = std::move(error);
        if (o.ok) {
            ++o.writes;
            o.written = job.number;
        }
        --writing_;
        idle_.notify_all();
    }
}

}  // namespace cm
