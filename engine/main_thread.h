#pragma once
// Hand-off from worker threads to the frame loop. Each world owns one queue:
// workers post, the world drains it at the start of every frame, on the main
// thread. A worker keeps a `Poster` rather than the queue itself, so a post
// that arrives after its world has gone is refused instead of touching freed
// memory, and never runs.
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {

class MainThreadQueue {
  struct Core;

 public:
  // What a worker thread keeps to reach its world's queue. Copyable, safe to
  // use from any thread and to outlive the queue.
  class Poster {
   public:
    Poster() = default;
    // False (and `fn` dropped on the calling thread) once the queue is closed
    // or gone; the call never runs then.
    bool Post(std::function<void()> fn) const;
    explicit operator bool() const { return !core_.expired(); }

   private:
    friend class MainThreadQueue;
    explicit Poster(std::weak_ptr<Core> core) : core_(std::move(core)) {}
    std::weak_ptr<Core> core_;
  };

  MainThreadQueue();
  ~MainThreadQueue();  // closes
  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;

  // Any thread.
  bool Post(std::function<void()> fn) const;
  Poster poster() const { return Poster(core_); }

  // Main thread. Runs everything posted so far, in posting order; what those
  // calls post waits for the next drain. A call that throws is logged.
  void Drain();
  // Main thread. Drops what is waiting (on this thread) and refuses later
  // posts; the world does this when it ends.
  void Close();
  size_t pending() const;

 private:
  struct Core {
    mutable std::mutex mutex;
    std::vector<std::function<void()>> queue;
    bool closed = false;
  };
  static bool PostTo(Core& core, std::function<void()>& fn);
  std::shared_ptr<Core> core_;
};

}  // namespace engine
