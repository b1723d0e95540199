/*
 * Carries calls to the main thread through a queue in a shared core. Posting checks and pushes
 * under one lock; draining and closing swap the whole queue out, so calls run and are destroyed
 * outside it.
 */
#include "engine/main_thread.h"

#include <exception>

#include "engine/log.h"

namespace engine {

MainThreadQueue::MainThreadQueue() : core_(std::make_shared<Core>()) {}

MainThreadQueue::~MainThreadQueue() { Close(); }

bool MainThreadQueue::PostTo(Core& core, std::function<void()>& fn) {
  std::lock_guard lock(core.mutex);
  if (core.closed) return false;  // `fn` is destroyed by the caller, outside the lock
  core.queue.push_back(std::move(fn));
  return true;
}

bool MainThreadQueue::Post(std::function<void()> fn) const { return PostTo(*core_, fn); }

bool MainThreadQueue::Poster::Post(std::function<void()> fn) const {
  // A successful lock() keeps the core alive until the push ends, even if the queue object goes
  // away meanwhile.
  auto core = core_.lock();
  return core && PostTo(*core, fn);
}

void MainThreadQueue::Drain() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lock(core_->mutex);
    batch.swap(core_->queue);
  }
  for (auto& fn : batch) {
    try {
      fn();
    } catch (const std::exception& e) {
      Log::Error(std::string("Main-thread call failed: ") + e.what());
    }
  }
}

void MainThreadQueue::Close() {
  // Declared outside the locked block so dropped calls are destroyed after unlocking; a captured
  // object's destructor may then post without deadlock.
  std::vector<std::function<void()>> dropped;
  {
    std::lock_guard lock(core_->mutex);
    core_->closed = true;
    dropped.swap(core_->queue);
  }
}

size_t MainThreadQueue::pending() const {
  std::lock_guard lock(core_->mutex);
  return core_->queue.size();
}

}  // namespace engine
