#pragma once
// The realtime database over its REST form: GET and PUT of
// "<database>/<key>/<key>.json?auth=<ID token>", the value sent and read as
// raw JSON. Every key is checked as a single path segment before any request
// (see clouddb::IsValidKey) and escaped in the address.
//
// Each request runs on a worker thread of this client and completes there.
// No error text carries the address, whose query holds the ID token.
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "services/cloud_database.h"
#include "services/online_config.h"
#include "services/online_http.h"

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
  const OnlineConfig config_;
  const TokenSource tokens_;
  mutable std::mutex mutex_;
  std::set<std::string> synced_;  // paths the game asked to keep synced
  WorkerThreads workers_;
};

}  // namespace services::online
