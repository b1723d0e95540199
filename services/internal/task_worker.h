#pragma once
// One thread that runs posted tasks in posting order, standing in for the
// task system of an outside service: completions of the online services (and
// of their doubles) run there, never on the main thread.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace services {

class TaskWorker {
 public:
  // `name` goes into the log line of a task that throws.
  explicit TaskWorker(std::string name);
  // Runs what is already queued, then joins the thread.
  ~TaskWorker();
  TaskWorker(const TaskWorker&) = delete;
  TaskWorker& operator=(const TaskWorker&) = delete;

  // Any thread. False (task dropped) once the worker is stopping.
  bool Post(std::function<void()> task);
  // Blocks until every task posted so far, and every task those post in
  // turn, has run. Not from a task of this worker.
  void WaitIdle();
  size_t pending() const;
  // True on the worker's own thread.
  bool OnWorker() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void Run();

  std::string name_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> tasks_;
  bool running_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace services
