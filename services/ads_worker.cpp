/*
 * One thread runs posted tasks by due time, and the sequence number in the key keeps posting order
 * between equal times. Posting, waiting and the loop share the queue and its flags under one
 * mutex, which is free while a task runs, so a task may itself post. Destruction discards what is
 * queued and waits for the running task.
 */
#include "services/internal/ads_worker.h"

#include <exception>
#include <string>

#include "engine/log.h"

namespace services::ads {

AdsWorker::AdsWorker() : thread_([this] { Run(); }) {}

AdsWorker::~AdsWorker() {
  // Outlives the locked block, so captures of discarded tasks are destroyed after the join, with
  // the mutex free.
  decltype(tasks_) dropped;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    dropped.swap(tasks_);
  }
  wake_.notify_all();
  idle_.notify_all();
  thread_.join();
}

void AdsWorker::Post(std::function<void()> task, Clock::duration delay) {
  {
    std::lock_guard lock(mutex_);
    if (stop_) return;
    tasks_.emplace(std::make_pair(Clock::now() + delay, sequence_++), std::move(task));
  }
  wake_.notify_all();
}

void AdsWorker::WaitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return stop_ || (tasks_.empty() && !running_); });
}

size_t AdsWorker::pending() const {
  std::lock_guard lock(mutex_);
  return tasks_.size() + (running_ ? 1 : 0);
}

void AdsWorker::Run() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (tasks_.empty()) {
      wake_.wait(lock);
      continue;
    }
    auto due = tasks_.begin()->first.first;
    if (Clock::now() < due) {
      wake_.wait_until(lock, due);
      // Looks at the head again, since an earlier task may have arrived during the wait.
      continue;
    }
    auto task = std::move(tasks_.begin()->second);
    tasks_.erase(tasks_.begin());
    running_ = true;
    lock.unlock();
    try {
      task();
    } catch (const std::exception& e) {
      engine::Log::Error(std::string("Ads service task failed: ") + e.what());
    }
    task = nullptr;  // what it holds goes before the worker counts as idle
    lock.lock();
    running_ = false;
    if (tasks_.empty()) idle_.notify_all();
  }
}

}  // namespace services::ads
