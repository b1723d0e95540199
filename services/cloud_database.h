#pragma once
// The backend's realtime JSON database as the game uses it: references that
// name a path ("users" / user id), keeping a path synced, writing the raw JSON
// value of a path and reading it once. Completions run later on a worker
// thread of the service, never inside the call.
//
// The game reaches the service through Database(); the program installs it
// with SetDatabase at start-up. With none installed the database is not
// available (Database() is null).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace services::clouddb {

// A path in the database: a top-level key and the children below it. A plain
// value; it holds whatever keys it was given, and the services refuse a path
// with a key that is not a valid segment (see IsValidKey) rather than letting
// it name another path.
class Reference {
 public:
  // The reference of the top-level key `key`.
  explicit Reference(std::string key) { keys_.push_back(std::move(key)); }

  Reference Child(std::string key) const {
    Reference child = *this;
    child.keys_.push_back(std::move(key));
    return child;
  }

  const std::vector<std::string>& keys() const { return keys_; }
  const std::string& key() const { return keys_.back(); }
  // The keys joined with '/', for messages and maps; not an address (the
  // keys are not escaped).
  std::string Path() const;
  // True when every key is a valid segment.
  bool Valid() const;

  friend bool operator==(const Reference&, const Reference&) = default;

 private:
  std::vector<std::string> keys_;
};

// A key that names exactly one path segment: 1 to 768 bytes, none of
// '/', '.', '#', '$', '[', ']' and no control character (below 0x20, or 0x7F).
inline constexpr size_t kMaxKeyBytes = 768;
bool IsValidKey(std::string_view key);

// What the realtime database keeps of a written JSON value: no nulls and no
// empty arrays or objects, at any depth (an object or array left empty by
// that goes too), so a record reads back without those keys. Nothing at all
// when nothing is left, or for a text that is no JSON. Keys come back in
// sorted order, as the database answers them.
std::optional<std::string> StoredForm(std::string_view json);

struct GetResult {
  enum class Status { Failed, Cancelled, Snapshot };
  Status status = Status::Failed;
  std::string error;                   // for Failed
  std::optional<std::string> rawJson;  // for Snapshot: nothing when the path holds no value

  static GetResult Failure(std::string error) { return {Status::Failed, std::move(error), std::nullopt}; }
  static GetResult Cancel() { return {Status::Cancelled, {}, std::nullopt}; }
  static GetResult Value(std::optional<std::string> json) { return {Status::Snapshot, {}, std::move(json)}; }
};

class DatabaseService {
 public:
  using SetCompletion = std::function<void(bool ok, std::string error)>;
  using GetCompletion = std::function<void(GetResult)>;

  virtual ~DatabaseService() = default;

  // Asks the client to keep a local copy of `ref` up to date (or stop).
  virtual void KeepSynced(const Reference& ref, bool keep) = 0;
  // Replaces the value at `ref` with `json` (a JSON text, stored as it is).
  virtual void SetRawJson(const Reference& ref, std::string json, SetCompletion onWorker) = 0;
  // Reads the value at `ref` once.
  virtual void GetOnce(const Reference& ref, GetCompletion onWorker) = 0;
};

// The process-wide service; null when the database is not available. Any thread.
std::shared_ptr<DatabaseService> Database();
// Installs `service` (nullptr: not available). Any thread.
void SetDatabase(std::shared_ptr<DatabaseService> service);

}  // namespace services::clouddb
