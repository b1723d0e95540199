#pragma once
// The thread the ads services deliver their events on: tasks run one at a
// time, in the order of their due times (posting order among equals).
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace services::ads {

class AdsWorker {
 public:
  using Clock = std::chrono::steady_clock;

  AdsWorker();
  // Drops what has not run yet and joins the thread.
  ~AdsWorker();
  AdsWorker(const AdsWorker&) = delete;
  AdsWorker& operator=(const AdsWorker&) = delete;

  // Any thread.
  void Post(std::function<void()> task, Clock::duration delay = Clock::duration::zero());
  // Blocks until every task posted so far, and every task those post in
  // turn, has run (delayed ones included). Not from a task.
  void WaitIdle();
  // Tasks waiting or running.
  size_t pending() const;

 private:
  void Run();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::multimap<std::pair<Clock::time_point, unsigned long long>, std::function<void()>> tasks_;
  unsigned long long sequence_ = 0;
  bool running_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace services::ads
