#pragma once
// Resumable routines as C++20 coroutines. A routine is a member function returning Routine that
// co_awaits nextFrame(), endOfFrame() or seconds(t); its state lives in its own locals.
//
//   Routine Door::openSlowly() {
//       for (int i = 0; i < 10; ++i) { turn(9); co_await nextFrame(); }
//       co_await seconds(2);
//       close();
//   }
//
// Component::startRoutine runs the first step at once, inside the call that starts it.

#include <coroutine>
#include <exception>
#include <utility>

namespace cm {

enum class WaitKind { None, NextFrame, EndOfFrame, Seconds };

struct WaitRequest {
    WaitKind kind = WaitKind::None;
    float seconds = 0;
};

class Routine {
public:
    struct promise_type {
        WaitRequest wait;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) { destroy(); handle_ = std::exchange(o.handle_, {}); }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { destroy(); }

    Handle release() { return std::exchange(handle_, {}); }
    bool valid() const { return static_cast<bool>(handle_); }

private:
    void destroy() { if (handle_) handle_.destroy(); handle_ = {}; }
    Handle handle_;
};

struct WaitAwaiter {
    WaitRequest request;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = request; }
    void await_resume() const noexcept {}
};

inline WaitAwaiter nextFrame() { return {{WaitKind::NextFrame, 0}}; }
inline WaitAwaiter endOfFrame() { return {{WaitKind::EndOfFrame, 0}}; }
// Waits this many seconds of game time (stopped by time scale 0).
inline WaitAwaiter seconds(float s) { return {{WaitKind::Seconds, s}}; }

}  // namespace cm
