#pragma once
// The realtime database over its REST form: GET and PUT of
// "<database>/<key>/<key>.json?auth=<ID token>", the value sent and read as
// raw JSON. Every key is checked as a single path segment before any request
// (see clouddb::IsValidKey) and escaped in the address.
//
// Each request runs on a worker thread of this client and completes there.
// Writes of one path go out one at a time, in the order asked, so a slow
// write never lands over a newer one; a write waiting behind another is
// replaced by a newer one for the same path (its completion then reports
// the outcome of the write that took its place).
// No error text carries the address, whose query holds the ID token.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "services/cloud_database.h"
#include "services/online_config.h"
#include "services/internal/online_http.h"

namespace services::online {

class RestDatabase final : public clouddb::DatabaseService {
 public:
  // Called on a worker thread before each request: the ID token to send,
  // fresh enough to use, or empty with `error` set.
  using TokenSource = std::function<std::string(const std::atomic<bool>* stop, std::string* error)>;

  RestDatabase(OnlineConfig config, TokenSource tokens);
  // Stops the requests in flight and waits for their threads; their
  // completions never run.
  ~RestDatabase() override;
  RestDatabase(const RestDatabase&) = delete;
  RestDatabase& operator=(const RestDatabase&) = delete;

  void KeepSynced(const clouddb::Reference& ref, bool keep) override;
  void SetRawJson(const clouddb::Reference& ref, std::string json, SetCompletion onWorker) override;
  void GetOnce(const clouddb::Reference& ref, GetCompletion onWorker) override;

  // The address of `ref` with the token in its query; empty for a reference
  // with a key that is no single segment.
  std::string Address(const clouddb::Reference& ref, const std::string& idToken) const;
  bool IsKeptSynced(const clouddb::Reference& ref) const;
  std::size_t inFlight() const { return workers_.inFlight(); }

 private:
  struct Write {
    std::string json;
    std::vector<SetCompletion> completions;
  };
  // Per path: whether a write is under way, and the one waiting behind it.
  struct WriteQueues {
    std::mutex mutex;
    std::map<std::string, std::optional<Write>> waiting;  // a key: a write under way
  };
  std::pair<bool, std::string> Put(const clouddb::Reference& ref, const std::string& json,
                                   const std::atomic<bool>& stop) const;

  const OnlineConfig config_;
  const TokenSource tokens_;
  mutable std::mutex mutex_;
  std::set<std::string> synced_;  // paths the game asked to keep synced
  const std::shared_ptr<WriteQueues> queues_ = std::make_shared<WriteQueues>();
  WorkerThreads workers_;
};

}  // namespace services::online
