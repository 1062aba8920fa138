#pragma once
// The components that get one of the frame loop's calls, in scene order (the order of their
// objects in the scene, then their place on the object). Adding and removing are cheap, and both
// may happen while the list is being run: a component added after the one being called is called
// in the same run, one added before it waits for the next run, one removed is not called.

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <vector>

namespace cm {

class Component;

class CallList {
public:
    // `key` orders the list and names the component: the same component always has the same key.
    void add(Component& c, uint64_t key) {
        size_t at = lowerBound(key);
        if (at < entries_.size() && entries_[at].key == key) {
            if (!entries_[at].component) {
                entries_[at].component = &c;
                --holes_;
            }
            return;
        }
        entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), Entry{key, &c});
        if (running() && at <= cursor_) ++cursor_;
    }

    void remove(uint64_t key) {
        size_t at = lowerBound(key);
        if (at == entries_.size() || entries_[at].key != key || !entries_[at].component) return;
        entries_[at].component = nullptr;
        ++holes_;
        if (!running()) compactIfSparse();
    }

    bool contains(uint64_t key) const {
        size_t at = lowerBound(key);
        return at < entries_.size() && entries_[at].key == key && entries_[at].component;
    }

    // Calls fn(component) for each component in order, as the list stands when each is reached.
    template <class F>
    void run(F&& fn) {
        assert(!running() && "a call list does not run inside its own run");
        for (cursor_ = 0; cursor_ < entries_.size(); ++cursor_)
            if (Component* c = entries_[cursor_].component) fn(*c);
        cursor_ = kIdle;
        compactIfSparse();
    }

    size_t size() const { return entries_.size() - holes_; }
    bool empty() const { return size() == 0; }

private:
    struct Entry {
        uint64_t key;
        Component* component;   // null: removed, its place kept until the list is compacted
    };
    static constexpr size_t kIdle = SIZE_MAX;

    bool running() const { return cursor_ != kIdle; }

    size_t lowerBound(uint64_t key) const {
        auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                   [](const Entry& e, uint64_t k) { return e.key < k; });
        return static_cast<size_t>(it - entries_.begin());
    }

    // Drops removed places once they are more than half the list (each drop pays for itself).
    void compactIfSparse() {
        if (holes_ < 32 || holes_ * 2 < entries_.size()) return;
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.component; }),
                       entries_.end());
        holes_ = 0;
    }

    std::vector<Entry> entries_;
    size_t holes_ = 0;
    size_t cursor_ = kIdle;
};

}  // namespace cm
