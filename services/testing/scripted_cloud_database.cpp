/*
 * Keeps the stored JSON, the script and the call record in one State behind a mutex, and completes
 * reads and writes as jobs on a worker thread. A call records itself and copies its scripted
 * outcome under the lock, then its job is posted or held. The stored values are read or changed
 * only when the job runs, so a held write stays invisible to Value() until released.
 */
#include "services/testing/scripted_cloud_database.h"

#include <functional>
#include <mutex>

#include "services/internal/task_worker.h"

namespace services::clouddb {

// The mutex guards every field except the worker pointer, which is set at construction and reset
// only by the destructor.
struct ScriptedDatabase::State {
  mutable std::mutex mutex;
  Get get = Get::Answer;
  std::string getError;
  bool writeFails = false;
  std::string writeError;
  bool hold = false;
  bool pruning = false;
  std::map<std::string, std::string> values;
  std::vector<Write> writes;
  std::vector<std::string> reads;
  std::vector<std::pair<std::string, bool>> syncCalls;
  std::vector<std::function<void()>> held;
  std::unique_ptr<TaskWorker> worker = std::make_unique<TaskWorker>("Scripted database");

  // Under the lock.
  void Deliver(std::function<void()> fn) {
    // Takes no lock itself: std::mutex is not recursive and the callers already own it.
    if (hold)
      held.push_back(std::move(fn));
    else
      worker->Post(std::move(fn));
  }
};

ScriptedDatabase::ScriptedDatabase() : state_(std::make_shared<State>()) {}

// The worker goes first, while the state its jobs lock still exists. Completions still held are
// dropped without being called.
ScriptedDatabase::~ScriptedDatabase() { state_->worker.reset(); }

void ScriptedDatabase::SetGet(Get outcome, std::string error) {
  std::lock_guard lock(state_->mutex);
  state_->get = outcome;
  state_->getError = std::move(error);
}

void ScriptedDatabase::SetWriteFails(bool fails, std::string error) {
  std::lock_guard lock(state_->mutex);
  state_->writeFails = fails;
  state_->writeError = std::move(error);
}

void ScriptedDatabase::Hold(bool hold) {
  std::lock_guard lock(state_->mutex);
  // Turning this off does not post what is already held: later calls go straight to the worker and
  // can run before it.
  state_->hold = hold;
}

size_t ScriptedDatabase::Release() {
  std::vector<std::function<void()>> held;
  {
    std::lock_guard lock(state_->mutex);
    held.swap(state_->held);
  }
  for (auto& fn : held) state_->worker->Post(std::move(fn));
  return held.size();
}

// Takes no lock, since the jobs being waited for need the mutex to finish. Held completions are
// not waited for.
void ScriptedDatabase::Settle() { state_->worker->WaitIdle(); }

void ScriptedDatabase::Put(const std::string& path, std::string json) {
  std::lock_guard lock(state_->mutex);
  state_->values[path] = std::move(json);
}

void ScriptedDatabase::Erase(const std::string& path) {
  std::lock_guard lock(state_->mutex);
  state_->values.erase(path);
}

std::optional<std::string> ScriptedDatabase::Value(const std::string& path) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->values.find(path);
  if (it == state_->values.end()) return std::nullopt;
  return it->second;
}

std::vector<ScriptedDatabase::Write> ScriptedDatabase::Writes() const {
  std::lock_guard lock(state_->mutex);
  return state_->writes;
}

std::vector<std::string> ScriptedDatabase::Reads() const {
  std::lock_guard lock(state_->mutex);
  return state_->reads;
}

std::vector<std::pair<std::string, bool>> ScriptedDatabase::SyncCalls() const {
  std::lock_guard lock(state_->mutex);
  return state_->syncCalls;
}

size_t ScriptedDatabase::held() const {
  std::lock_guard lock(state_->mutex);
  return state_->held.size();
}

void ScriptedDatabase::KeepSynced(const Reference& ref, bool keep) {
  std::lock_guard lock(state_->mutex);
  state_->syncCalls.emplace_back(ref.Path(), keep);
}

void ScriptedDatabase::StoreAsTheDatabaseDoes(bool on) {
  std::lock_guard lock(state_->mutex);
  state_->pruning = on;
}

void ScriptedDatabase::SetRawJson(const Reference& ref, std::string json, SetCompletion onWorker) {
  // Held jobs live inside the state, so a strong pointer in them would make a cycle and keep it
  // alive.
  std::weak_ptr<State> weak = state_;
  std::lock_guard lock(state_->mutex);
  std::string path = ref.Path();
  state_->writes.push_back({path, json});
  bool valid = ref.Valid();
  // An invalid path fails whatever the script says, with its own error text.
  bool fails = state_->writeFails || !valid;
  std::string error = valid ? state_->writeError : "invalid path";
  const bool pruning = state_->pruning;
  state_->Deliver([weak, path, json = std::move(json), fails, error, pruning, onWorker = std::move(onWorker)] {
    // The value changes when the write completes, as a server's would.
    if (!fails)
      if (auto s = weak.lock()) {
        std::lock_guard lock(s->mutex);
        // When pruning leaves nothing of the text, the path is erased and a later read finds no
        // value.
        auto kept = pruning ? StoredForm(json) : std::optional<std::string>(json);
        if (kept)
          s->values[path] = *kept;
        else
          s->values.erase(path);
      }
    // The lock is released by now, so the callback may call the database again without deadlock.
    if (onWorker) onWorker(!fails, fails ? error : std::string());
  });
}

void ScriptedDatabase::GetOnce(const Reference& ref, GetCompletion onWorker) {
  std::weak_ptr<State> weak = state_;
  std::lock_guard lock(state_->mutex);
  std::string path = ref.Path();
  state_->reads.push_back(path);
  // The outcome is fixed here, but the value is looked up when the job runs.
  Get outcome = ref.Valid() ? state_->get : Get::Fail;
  std::string error = ref.Valid() ? state_->getError : "invalid path";
  state_->Deliver([weak, path, outcome, error, onWorker = std::move(onWorker)] {
    GetResult result;
    switch (outcome) {
      case Get::Fail: result = GetResult::Failure(error); break;
      case Get::Cancel: result = GetResult::Cancel(); break;
      case Get::Answer: {
        std::optional<std::string> value;
        if (auto s = weak.lock()) {
          std::lock_guard lock(s->mutex);
          auto it = s->values.find(path);
          if (it != s->values.end()) value = it->second;
        }
        // A path with nothing stored is a successful read with no value, not a failure.
        result = GetResult::Value(std::move(value));
        break;
      }
    }
    if (onWorker) onWorker(std::move(result));
  });
}

}  // namespace services::clouddb
