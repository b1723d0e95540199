/*
 * Performs one blocking HTTP request through libcurl, prepares and checks the texts that go with
 * it, and runs tasks on worker threads. Transport failures come back inside the response instead
 * of being thrown. Each task receives the group's stop flag, the same kind of flag PerformHttp
 * accepts, so a task that passes it on lets Stop cut its request short. The worker list is shared
 * between threads and is touched only under the mutex, while joins happen outside it.
 */
#include "services/internal/online_http.h"

#include "services/internal/curl_transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace services::online {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast matters: std::tolower is undefined for a negative char, which bytes above 127 can be.
  for (char& c : out) c = char(std::tolower(std::uint8_t(c)));
  return out;
}

}  // namespace

// The HTTP status is recorded but not judged, so a caller must look at both error and status.
HttpResponse PerformHttp(const HttpRequest& request, const HttpLimits& limits, const std::atomic<bool>* stop) {
  const curl::Library* lib = curl::InitOnce();
  HttpResponse response;
  CURL* curl = lib ? lib->easy_init() : nullptr;
  if (!curl) {
    response.error = "Could not start a request";
    return response;
  }
  char message[CURL_ERROR_SIZE] = {};
  // This holds pointers into response, so response has to stay in place until the transfer ends.
  curl::BoundedBody transfer{&response.body, &response.tooLarge, limits.maxBodyBytes, stop};
  curl_slist* headers = nullptr;
  for (const auto& h : request.headers) headers = lib->slist_append(headers, h.c_str());
  lib->easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  if (request.method == "POST") {
    lib->easy_setopt(curl, CURLOPT_POST, 1L);
    // curl does not copy the body: request.body must stay unchanged until easy_perform returns.
    // The explicit size lets it contain zero bytes.
    lib->easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    lib->easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
  } else if (request.method == "PUT") {
    // POSTFIELDS alone would send a POST. CUSTOMREQUEST changes just the verb and leaves the way
    // the body is sent as it is.
    lib->easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
    lib->easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    lib->easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
  } else {
    lib->easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  lib->easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  lib->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect is returned as the reply, so headers and body go only to the address that was
  // given.
  lib->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl::SetBoundedTransfer(*lib, curl, transfer, long(limits.timeout.count()), long(limits.connectTimeout.count()));
  lib->easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
  CURLcode rc = lib->easy_perform(curl);
  lib->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  // Size is tested first, so an oversized reply is reported as such whatever code curl ended with.
  // The flag is set for curl's own size error too, so callers can rely on it alone.
  if (response.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
    response.tooLarge = true;
    response.error = "The reply is larger than " + std::to_string(limits.maxBodyBytes) + " bytes";
  } else if (rc == CURLE_OPERATION_TIMEDOUT) {
    response.timedOut = true;
    response.error = "The request timed out";
  } else if (rc == CURLE_ABORTED_BY_CALLBACK) {
    response.stopped = true;
    response.error = "The request was stopped";
  } else if (rc != CURLE_OK) {
    // curl's own text: it names the host at most, never the query.
    response.error = std::string("The request failed: ") + lib->easy_strerror(rc);
  }
  // A partly received body is dropped, so no caller can parse a truncated reply.
  if (!response.error.empty()) response.body.clear();
  lib->slist_free_all(headers);
  lib->easy_cleanup(curl);
  return response;
}

// Percent-encodes each byte outside the unreserved set, high half first: a space, 0x20, becomes
// "%20".
std::string Escape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = std::uint8_t(ch);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Separators inside keys and values are escaped, so they cannot split a field: {"a", "x y"} and
// {"b", "1&2"} give "a=x%20y&b=1%262".
std::string FormBody(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [key, value] : fields) {
    if (!out.empty()) out += '&';
    out += Escape(key) + "=" + Escape(value);
  }
  return out;
}

bool IsSafeEndpoint(std::string_view url) {
  std::string lower = Lower(url.substr(0, std::min<std::size_t>(url.size(), 64)));
  // Eight characters are the scheme alone, so something has to follow it.
  if (lower.rfind("https://", 0) == 0) return url.size() > 8;
  if (lower.rfind("http://", 0) != 0) return false;
  std::string_view rest = url.substr(7);
  std::size_t end = rest.find_first_of("/?#");
  std::string authority = Lower(rest.substr(0, end));
  if (authority.find('@') != std::string::npos) return false;  // no user:password@ tricks
  // The host without the port.
  std::string host = authority;
  // An IPv6 address has colons of its own, so it is cut after the bracket: "[::1]:9000" gives
  // "[::1]".
  if (!host.empty() && host[0] == '[') {
    std::size_t close = host.find(']');
    if (close == std::string::npos) return false;
    host = host.substr(0, close + 1);
  } else if (std::size_t colon = host.find(':'); colon != std::string::npos) {
    host = host.substr(0, colon);
  }
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

std::string Redact(std::string text, const std::vector<std::string>& secrets) {
  for (const auto& secret : secrets) {
    // Empty text is found at every position, so the loop below would not end.
    if (secret.empty()) continue;
    // The step of 10 is the length of "<redacted>". Searching on behind it keeps a secret such as
    // "red" from matching inside the marker again and again.
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
      text.replace(at, secret.size(), "<redacted>"), at += 10;
    // A reply may echo it escaped, too.
    std::string escaped = Escape(secret);
    if (escaped != secret)
      for (std::size_t at = text.find(escaped); at != std::string::npos; at = text.find(escaped, at))
        text.replace(at, escaped.size(), "<redacted>"), at += 10;
  }
  return text;
}

WorkerThreads::~WorkerThreads() { Stop(); }

// The task must not let an exception escape, as that would end the program. Returns false once
// stopping has begun, and the task is then not run.
bool WorkerThreads::Start(Task task) {
  // Called before locking, because it takes the same mutex itself.
  ReapFinished();
  std::lock_guard lock(mutex_);
  if (stopping_->load(std::memory_order_acquire)) return false;
  Worker& worker = workers_.emplace_back();
  // The flags are captured rather than this, so a worker that Stop has detached does not reach
  // back into the object.
  worker.thread = std::thread([stopping = stopping_, finished = worker.finished, task = std::move(task)] {
    task(*stopping);
    finished->store(true, std::memory_order_release);
  });
  return true;
}

// The flag is set and the list emptied under one lock, so Start cannot add a worker that would be
// missed. Joining happens after unlocking, so a task that still calls Start or inFlight can
// finish. A repeated call finds an empty list.
void WorkerThreads::Stop() {
  std::list<Worker> workers;
  {
    std::lock_guard lock(mutex_);
    stopping_->store(true, std::memory_order_release);
    workers.swap(workers_);
  }
  for (auto& worker : workers) {
    if (!worker.thread.joinable()) continue;
    // A completion that drops the last owner of its service ends up here on
    // its own thread: that thread cannot wait for itself.
    if (worker.thread.get_id() == std::this_thread::get_id())
      worker.thread.detach();
    else
      worker.thread.join();
  }
}

// Finished workers that still wait to be joined are not counted.
std::size_t WorkerThreads::inFlight() const {
  std::lock_guard lock(mutex_);
  return std::size_t(std::count_if(workers_.begin(), workers_.end(),
                                   [](const Worker& w) { return !w.finished->load(std::memory_order_acquire); }));
}

// Joins are brief, since finished is set after the task has returned. For the same reason a task
// that calls Start cannot end up joining its own thread.
void WorkerThreads::ReapFinished() {
  std::list<Worker> done;
  {
    std::lock_guard lock(mutex_);
    for (auto it = workers_.begin(); it != workers_.end();) {
      // Taken before the splice, which moves the node to the other list, where its successor would
      // be a different one.
      auto next = std::next(it);
      if (it->finished->load(std::memory_order_acquire)) done.splice(done.end(), workers_, it);
      it = next;
    }
  }
  for (auto& worker : done)
    if (worker.thread.joinable()) worker.thread.join();
}

}  // namespace services::online
