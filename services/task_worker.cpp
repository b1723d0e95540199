/*
 * Runs posted tasks one at a time, in posting order, on a thread the object owns. Post, the
 * waiters and Run share the queue and two flags under one mutex, which Run lets go of while a task
 * executes.
 */
#include "services/internal/task_worker.h"

#include <exception>
#include <utility>

#include "engine/log.h"

namespace services {

TaskWorker::TaskWorker(std::string name) : name_(std::move(name)), thread_([this] { Run(); }) {}

TaskWorker::~TaskWorker() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

bool TaskWorker::Post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stop_) return false;
    tasks_.push_back(std::move(task));
  }
  wake_.notify_all();
  return true;
}

void TaskWorker::WaitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return tasks_.empty() && !running_; });
}

size_t TaskWorker::pending() const {
  std::lock_guard lock(mutex_);
  return tasks_.size() + (running_ ? 1 : 0);
}

void TaskWorker::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Tested before stop_, so tasks queued before destruction still run and the destructor's join
    // waits for them. The loop tests again after each wake, which also covers spurious ones.
    if (tasks_.empty()) {
      idle_.notify_all();
      if (stop_) return;
      wake_.wait(lock);
      continue;
    }
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    running_ = true;
    lock.unlock();
    try {
      task();
    } catch (const std::exception& e) {
      engine::Log::Error(name_ + " task failed: " + e.what());
    }
    task = nullptr;  // what it holds goes before the worker counts as idle
    lock.lock();
    running_ = false;
  }
}

}  // namespace services
