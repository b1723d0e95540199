/*
 * Reads and writes raw JSON at database paths, one HTTP request per operation, on worker threads.
 * Each request first gets an ID token from the token source, then its URL from Address. Reads are
 * independent of each other, while writes go through a per-path entry in `queues_`, where one
 * worker sends a path's writes in turn. `mutex_` guards the synced paths alone; the queues have
 * their own mutex.
 */
#include "services/rest_database.h"

#include <nlohmann/json.hpp>

#include "services/online_replies.h"

namespace services::online {

RestDatabase::RestDatabase(OnlineConfig config, TokenSource tokens)
    : config_(std::move(config)), tokens_(std::move(tokens)) {}

RestDatabase::~RestDatabase() { workers_.Stop(); }

// Keys are escaped one by one, so the slashes between them stay separators: the keys "users" and
// "42" give "/users/42.json?auth=..." after the database URL.
std::string RestDatabase::Address(const clouddb::Reference& ref, const std::string& idToken) const {
  if (!ref.Valid()) return {};
  std::string url = config_.databaseUrl;
  for (const auto& key : ref.keys()) url += "/" + Escape(key);
  return url + ".json?auth=" + Escape(idToken);
}

void RestDatabase::KeepSynced(const clouddb::Reference& ref, bool keep) {
  // A REST client holds no live copy: each read fetches the value afresh, so
  // keeping a path synced only records the wish.
  std::lock_guard lock(mutex_);
  // A set keeps no count: a single call with `keep` false undoes any number of earlier calls with
  // true.
  if (keep)
    synced_.insert(ref.Path());
  else
    synced_.erase(ref.Path());
}

bool RestDatabase::IsKeptSynced(const clouddb::Reference& ref) const {
  std::lock_guard lock(mutex_);
  return synced_.count(ref.Path()) > 0;
}

// Sends one write and waits for its outcome, given as success and error text. The path and the
// JSON are checked first, so a refused write costs neither a token nor a request.
std::pair<bool, std::string> RestDatabase::Put(const clouddb::Reference& ref, const std::string& json,
                                               const std::atomic<bool>& stop) const {
  if (!ref.Valid()) return {false, "Write refused: \"" + ref.Path() + "\" is no valid database path"};
  if (!nlohmann::json::accept(json)) return {false, "Write refused: the value is no JSON"};
  std::string error;
  std::string token = tokens_ ? tokens_(&stop, &error) : std::string();
  if (token.empty()) return {false, "Write failed: " + (error.empty() ? "no ID token" : error)};
  HttpRequest request;
  request.method = "PUT";
  request.url = Address(ref, token);
  request.headers = {"Content-Type: application/json"};
  request.body = json;
  HttpResponse reply = PerformHttp(request, config_.limits, &stop);
  // The token is part of the request's address, so it is redacted from whatever the failure text
  // quotes.
  if (!reply.ok()) return {false, Redact(DescribeFailure("Write failed", reply), {token})};
  return {true, {}};
}

// A path's entry in `waiting` has three states: absent means idle, present but empty means a write
// is under way, and filled means another waits behind it. Say A is being sent when B and then C
// arrive: C's JSON replaces B's, the completions of both are kept, and both hear C's outcome.
void RestDatabase::SetRawJson(const clouddb::Reference& ref, std::string json, SetCompletion onWorker) {
  const std::string path = ref.Path();
  {
    std::lock_guard lock(queues_->mutex);
    auto it = queues_->waiting.find(path);
    if (it != queues_->waiting.end()) {
      // One under way: this one waits, in place of any older one waiting.
      auto& next = it->second;
      if (!next) next.emplace();
      next->json = std::move(json);
      next->completions.push_back(std::move(onWorker));
      return;
    }
    // Marked before the worker starts and under the same lock as the lookup, so a second call for
    // this path cannot start a worker of its own.
    queues_->waiting.emplace(path, std::nullopt);
  }
  Write first{std::move(json), {}};
  first.completions.push_back(std::move(onWorker));
  // The task shares ownership of the queues, because it still locks them after completions that
  // may have ended this client.
  auto queues = queues_;
  bool started = workers_.Start([this, ref, path, queues, first = std::move(first)](
                                    const std::atomic<bool>& stop) mutable {
    Write write = std::move(first);
    for (;;) {
      auto [ok, error] = Put(ref, write.json, stop);
      if (stop.load(std::memory_order_acquire)) break;
      for (auto& done : write.completions)
        if (done) done(ok, error);
      // A completion may have ended this client: its stop flag says so
      // before anything of it is used again.
      std::lock_guard lock(queues->mutex);
      auto it = queues->waiting.find(path);
      if (stop.load(std::memory_order_acquire) || it == queues->waiting.end() || !it->second) break;
      write = std::move(*it->second);
      // Emptied but not erased: the key has to stay while the taken write is sent, so that newer
      // ones line up behind it.
      it->second.reset();
    }
    std::lock_guard lock(queues->mutex);
    queues->waiting.erase(path);
  });
  // No worker will clear the mark, and leaving it would make later writes of this path wait behind
  // one that never runs.
  if (!started) {
    std::lock_guard lock(queues_->mutex);
    queues_->waiting.erase(path);
  }
}

void RestDatabase::GetOnce(const clouddb::Reference& ref, GetCompletion onWorker) {
  workers_.Start([this, ref, onWorker = std::move(onWorker)](const std::atomic<bool>& stop) {
    // Every outcome below leaves through here, so the check for shutdown and for an empty callback
    // is made in one place.
    auto done = [&](clouddb::GetResult result) {
      if (!stop.load(std::memory_order_acquire) && onWorker) onWorker(std::move(result));
    };
    if (!ref.Valid())
      return done(clouddb::GetResult::Failure("Read refused: \"" + ref.Path() + "\" is no valid database path"));
    std::string error;
    std::string token = tokens_ ? tokens_(&stop, &error) : std::string();
    if (token.empty())
      return done(clouddb::GetResult::Failure("Read failed: " + (error.empty() ? "no ID token" : error)));
    HttpRequest request;
    request.url = Address(ref, token);
    HttpResponse reply = PerformHttp(request, config_.limits, &stop);
    if (!reply.ok()) return done(clouddb::GetResult::Failure(Redact(DescribeFailure("Read failed", reply), {token})));
    // With exceptions turned off, malformed text comes back as a discarded value, which the next
    // line tests.
    auto value = nlohmann::json::parse(reply.body, nullptr, false);
    if (value.is_discarded()) return done(clouddb::GetResult::Failure("Read failed: the reply is no JSON"));
    // The REST form answers a path with no value with the JSON null.
    if (value.is_null()) return done(clouddb::GetResult::Value(std::nullopt));
    // The parse served as a check; the caller gets the body's own text, not a re-serialised copy.
    done(clouddb::GetResult::Value(std::move(reply.body)));
  });
}

}  // namespace services::online
