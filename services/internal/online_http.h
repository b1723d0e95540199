#pragma once
// What the online clients share: one blocking HTTP exchange over libcurl,
// made on a worker thread, bounded in size and time; the threads those
// exchanges run on; percent-escaping; and the one error type of outside
// bytes the clients cannot read (configuration files, server replies).
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace services::online {

// Outside bytes (the configuration file, a server's reply) that cannot be read.
class OnlineDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct HttpLimits {
  std::chrono::milliseconds timeout{15000};  // the whole exchange
  std::chrono::milliseconds connectTimeout{10000};
  std::size_t maxBodyBytes = 1u << 20;  // of the reply
};

struct HttpRequest {
  std::string method = "GET";  // "GET", "POST", "PUT"
  std::string url;
  std::vector<std::string> headers;
  std::string body;
};

struct HttpResponse {
  long status = 0;
  std::string body;
  // Empty when a reply (of any status) arrived whole; else what went wrong.
  // Never holds the address, which may carry a token.
  std::string error;
  bool timedOut = false;
  bool tooLarge = false;
  bool stopped = false;

  bool ok() const { return error.empty() && status >= 200 && status < 300; }
};

// Blocking: call on a worker thread. Redirects are not followed (a token in
// the address or body must not travel elsewhere); only http and https.
// `stop` (may be null) aborts the exchange when it turns true.
HttpResponse PerformHttp(const HttpRequest& request, const HttpLimits& limits, const std::atomic<bool>* stop);

// Percent-escapes everything but the unreserved characters (A-Z a-z 0-9 - . _ ~).
std::string Escape(std::string_view text);

// "a=1&b=2" from pairs, each side escaped.
std::string FormBody(const std::vector<std::pair<std::string, std::string>>& fields);

// An address the clients may send tokens to: https anywhere, or http to a
// loopback host (an emulator or a test server on this machine).
bool IsSafeEndpoint(std::string_view url);

// `text` with every occurrence of each non-empty secret replaced by "<redacted>",
// for error texts built from replies that could echo what was sent.
std::string Redact(std::string text, const std::vector<std::string>& secrets);

// Worker threads for requests. Each task runs on its own thread; the
// destructor (or Stop) raises `stopping` and waits for every thread.
class WorkerThreads {
 public:
  using Task = std::function<void(const std::atomic<bool>& stopping)>;
  WorkerThreads() = default;
  ~WorkerThreads();
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  // False (and the task dropped) once stopping.
  bool Start(Task task);
  void Stop();
  bool stopping() const { return stopping_->load(std::memory_order_acquire); }
  std::size_t inFlight() const;

 private:
  struct Worker {
    std::thread thread;
    // Shared with the thread, which may outlive this list when it ends the
    // owner of these workers itself.
    std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
  };
  void ReapFinished();

  std::shared_ptr<std::atomic<bool>> stopping_ = std::make_shared<std::atomic<bool>>(false);
  mutable std::mutex mutex_;
  std::list<Worker> workers_;
};

}  // namespace services::online
