#pragma once
// Test double of the realtime JSON database: an in-memory map of paths to
// raw JSON. Reads answer the stored value, fail or are cancelled, writes
// succeed or fail, as the test scripts; completions run on the double's own
// worker thread, as with the real service, at once or when the test releases
// them. A path with a key that is not a valid segment is refused (a failed
// completion), as the real clients do. Every call is recorded.
// Thread-safe.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "services/cloud_database.h"

namespace services::clouddb {

class ScriptedDatabase final : public DatabaseService {
 public:
  enum class Get { Answer, Fail, Cancel };

  struct Write {
    std::string path;
    std::string json;
    friend bool operator==(const Write&, const Write&) = default;
  };

  ScriptedDatabase();
  ~ScriptedDatabase() override;

  // --- script (read when a call is made) ---
  void SetGet(Get outcome, std::string error = "scripted read failure");
  void SetWriteFails(bool fails, std::string error = "scripted write failure");
  // Writes keep what the real database keeps (clouddb::StoredForm: no nulls,
  // no empty lists or records) instead of the text as written.
  void StoreAsTheDatabaseDoes(bool on);
  // While holding, completions wait for Release().
  void Hold(bool hold);
  // Runs the held completions on the worker, in the order they were asked.
  size_t Release();
  // Waits until every completion due so far has run. Not from a completion.
  void Settle();

  // --- the store (path as Reference::Path()) ---
  void Put(const std::string& path, std::string json);
  void Erase(const std::string& path);
  std::optional<std::string> Value(const std::string& path) const;

  // --- record ---
  std::vector<Write> Writes() const;        // every write asked for, even failed
  std::vector<std::string> Reads() const;   // paths read
  std::vector<std::pair<std::string, bool>> SyncCalls() const;
  size_t held() const;

  // --- the service ---
  void KeepSynced(const Reference& ref, bool keep) override;
  void SetRawJson(const Reference& ref, std::string json, SetCompletion onWorker) override;
  void GetOnce(const Reference& ref, GetCompletion onWorker) override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace services::clouddb
