#pragma once
// Step-wise routines as C++20 coroutines. A routine runs until its first wait
// inside StartCoroutine, then the world resumes it after each frame's updates:
//   co_await NextFrame{};         the next frame
//   co_await Seconds{0.5f};       scaled time
//   co_await SecondsRealtime{1};  unscaled time
//   co_await WaitUntil{pred};     the first frame in which pred() holds
//   co_await operation;           anything with IsDone() (asset loads, ...)
//   co_await OtherRoutine();      runs the inner routine to its end first
#include <coroutine>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

class Routine {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  enum class WaitKind { None, Frame, Seconds, SecondsRealtime, Until, Child };

  struct promise_type {
    WaitKind wait = WaitKind::None;
    double until = 0;               // Seconds / SecondsRealtime: world time to resume at
    unsigned long long frame = 0;   // Frame: frame in which the wait began
    std::function<bool()> ready;    // Until
    Handle child;                   // Child: the inner routine being awaited
    std::exception_ptr error;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(o.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  ~Routine() {
    if (handle_) handle_.destroy();
  }

  Handle release() { return std::exchange(handle_, {}); }
  explicit operator bool() const { return bool(handle_); }

  // Awaiting a routine from another runs it as a child.
  struct ChildAwaiter {
    Handle child;
    bool await_ready() const noexcept { return !child; }
    bool await_suspend(Handle parent);
    void await_resume();  // rethrows a failure of an inner routine that ended at once
    ~ChildAwaiter();
  };
  ChildAwaiter operator co_await() && { return ChildAwaiter{release()}; }

 private:
  Handle handle_;
};

// Used by the awaiters to reach the current world's clock.
double RoutineClockScaled();
double RoutineClockUnscaled();
unsigned long long RoutineClockFrame();

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) {
    h.promise().wait = Routine::WaitKind::Frame;
    h.promise().frame = RoutineClockFrame();
  }
  void await_resume() {}
};

struct Seconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) {
    h.promise().wait = Routine::WaitKind::Seconds;
    h.promise().until = RoutineClockScaled() + seconds;
  }
  void await_resume() {}
};

struct SecondsRealtime {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) {
    h.promise().wait = Routine::WaitKind::SecondsRealtime;
    h.promise().until = RoutineClockUnscaled() + seconds;
  }
  void await_resume() {}
};

struct WaitUntil {
  std::function<bool()> predicate;
  bool await_ready() const { return predicate(); }
  void await_suspend(Routine::Handle h) {
    h.promise().wait = Routine::WaitKind::Until;
    h.promise().ready = predicate;
  }
  void await_resume() {}
};

// Any operation with IsDone() can be awaited.
template <class Op>
  requires requires(const Op& op) { { op.IsDone() } -> std::convertible_to<bool>; }
auto operator co_await(const Op& op) {
  return WaitUntil{[op]() { return op.IsDone(); }};
}

}  // namespace engine
