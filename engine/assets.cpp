/*
 * Loads files from a content folder on worker threads and hands the decoded results to the main
 * thread. Start finds or creates a shared operation in the cache, adds a hold to it and queues a
 * job for a new one. A worker reads and decodes the file, then posts a closure that runs Finish,
 * which stores the outcome and calls the completions of the live holds. The cache belongs to the
 * main thread, while the job queue, its counter and the stop flag are guarded by mutex_. Shutdown
 * must run before the core is destroyed, because it joins the threads.
 */
#include "engine/assets.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/application.h"
#include "engine/graphics.h"
#include "engine/log.h"
#include "engine/main_thread.h"
#include "engine/object.h"

namespace engine {

std::shared_ptr<std::string> AssetDecoder<std::string>::Decode(std::string bytes, const std::string&) {
  return std::make_shared<std::string>(std::move(bytes));
}

// parse throws on malformed text, and WorkerLoop turns that into a failed load with its message.
std::shared_ptr<nlohmann::json> AssetDecoder<nlohmann::json>::Decode(std::string bytes, const std::string&) {
  return std::make_shared<nlohmann::json>(nlohmann::json::parse(bytes));
}

std::shared_ptr<Sprite> AssetDecoder<Sprite>::Decode(std::string bytes, const std::string& address) {
  if (bytes.empty()) throw std::runtime_error("The picture " + address + " is empty");
  auto sprite = std::make_shared<Sprite>();
  // ui/star.png gives star.png. Without a slash, find_last_of returns npos and npos + 1 wraps to
  // 0, so the whole address becomes the name.
  sprite->name = address.substr(address.find_last_of('/') + 1);
  sprite->address = address;
  return sprite;
}

std::filesystem::path ResolveAddress(const std::filesystem::path& contentRoot, const std::string& address) {
  // Addresses are relative content paths; nothing may climb out of the folder.
  std::filesystem::path rel(address);
  if (address.empty() || rel.is_absolute() || rel.has_root_name()) return {};
  // Compared by whole path component, so a..b is accepted, while levels/../x is refused even
  // though it would stay inside the folder.
  for (auto& part : rel)
    if (part == "..") return {};
  return contentRoot / rel;
}

// Any non-empty root would do here, since the result is empty only when the address is refused.
bool IsValidAddress(const std::string& address) { return !ResolveAddress(".", address).empty(); }

bool ReadAddress(const std::filesystem::path& contentRoot, const std::string& address, std::string& bytes,
                 std::string& error) {
  auto path = ResolveAddress(contentRoot, address);
  if (path.empty()) {
    error = "invalid address '" + address + "'";
    return false;
  }
  // Only regular files: a pipe or a device behind an address would block a
  // worker (and the world's end, which waits for it) for good.
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) {
    error = "no asset at address '" + address + "'";
    return false;
  }
  if (!std::filesystem::is_regular_file(status)) {
    error = "the asset at address '" + address + "' is not a file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open the asset at address '" + address + "'";
    return false;
  }
  std::stringstream ss;
  // An empty file sets failbit on ss, not on in, so it still counts as a successful read with
  // empty bytes.
  ss << in.rdbuf();
  if (in.bad()) {
    error = "cannot read the asset at address '" + address + "'";
    return false;
  }
  bytes = ss.str();
  return true;
}

namespace detail {

const std::string& EmptyText() {
  static const std::string empty;
  return empty;
}

class AssetsCore : public std::enable_shared_from_this<AssetsCore> {
 public:
  AssetsCore(const Application& app, MainThreadQueue& queue, int workers)
      : app_(app), poster_(queue.poster()), workerCount_(std::max(1, workers)) {}

  std::filesystem::path ContentRoot() const { return app_.contentPath(); }

  std::shared_ptr<AssetHold> Start(const std::string& address, std::type_index type,
                                   std::shared_ptr<void> (*decode)(std::string, const std::string&)) {
    const Key key{address, type};
    std::shared_ptr<AssetOp> op;
    if (auto it = cache_.find(key); it != cache_.end()) {
      // A load that is running or has succeeded is shared. A failed one is replaced in the cache,
      // while its holders keep the old operation through their own pointers.
      const bool failed = it->second->done && it->second->status == AsyncStatus::Failed;
      if (!failed) op = it->second;
    }
    const bool fresh = !op;
    if (fresh) {
      op = std::make_shared<AssetOp>(address, type);
      if (!shutDown_) cache_[key] = op;
    }
    auto hold = std::make_shared<AssetHold>(op, weak_from_this());
    ++op->holders;
    op->holds.push_back(hold);
    if (!fresh) return hold;

    // After Shutdown no worker will run again, so the operation fails at once and was never put in
    // the cache.
    if (shutDown_) {
      op->done = true;
      op->status = AsyncStatus::Failed;
      op->error = "asset loading has stopped";
      return hold;
    }
    auto path = ResolveAddress(ContentRoot(), address);
    if (path.empty()) {
      // Nothing to read: fail in a later frame, as every load completes.
      PostFinish(op, false, nullptr, "invalid address '" + address + "'");
      return hold;
    }
    std::lock_guard lock(mutex_);
    // Workers start with the first load that has a usable address. They wait for mutex_, held
    // here, until the job below is in the queue.
    if (threads_.empty())
      for (int i = 0; i < workerCount_; ++i) threads_.emplace_back([this] { WorkerLoop(); });
    // The job carries its own copy of the content folder, so a later SetContentPath does not
    // affect loads already queued.
    jobs_.push_back(Job{op, ContentRoot(), decode});
    ++working_;
    wake_.notify_one();
    return hold;
  }

  // A holder let go; the last one takes the asset out of the cache.
  void Drop(AssetOp& op) {
    if (--op.holders > 0) return;
    // Only a hint that lets a worker skip the job, so relaxed order is enough. If the worker
    // misses it, Finish finds no holders and discards the result.
    op.abandoned.store(true, std::memory_order_relaxed);
    op.result.reset();
    auto it = cache_.find(Key{op.address, op.type});
    // A retry may have put a newer operation under this key; the pointer test keeps the old one's
    // last holder from evicting it.
    if (it != cache_.end() && it->second.get() == &op) cache_.erase(it);
  }

  void Shutdown() {
    std::deque<Job> dropped;
    {
      std::lock_guard lock(mutex_);
      // Set under mutex_, so a worker cannot test the flag, miss the notification and then sleep
      // for good.
      stopping_ = true;
      dropped.swap(jobs_);
    }
    wake_.notify_all();
    idle_.notify_all();
    // A worker in the middle of a file finishes it first. What it posts is ignored, because
    // shutDown_ is true by the time the closure runs.
    for (auto& t : threads_) t.join();
    threads_.clear();
    shutDown_ = true;
    // Loads still under way end as failures, without completions: nothing of
    // the world may be called back any more.
    for (auto& [key, op] : cache_) {
      if (op->done) continue;
      op->done = true;
      op->status = AsyncStatus::Failed;
      op->error = "asset loading has stopped";
    }
    cache_.clear();
  }

  size_t heldCount() const { return cache_.size(); }

  bool WaitForWorkers(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // working_ counts queued jobs as well as running ones: 3 loads on 2 workers start it at 3, and
    // it must reach 0. stopping_ also ends the wait, because jobs dropped by Shutdown are not
    // counted down.
    return idle_.wait_for(lock, timeout, [&] { return working_ == 0 || stopping_; });
  }

 private:
  struct Key {
    std::string address;
    std::type_index type;
    bool operator<(const Key& o) const { return address != o.address ? address < o.address : type < o.type; }
  };
  struct Job {
    std::shared_ptr<AssetOp> op;
    std::filesystem::path root;
    std::shared_ptr<void> (*decode)(std::string, const std::string&);
  };

  void WorkerLoop() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      if (job.op->abandoned.load(std::memory_order_relaxed)) {
        // A skipped job must be counted down too, or working_ would never return to 0.
        JobEnded();
        continue;
      }
      // The address is immutable once the op is made, so reading it here is safe.
      std::string bytes, error;
      std::shared_ptr<void> result;
      bool ok = ReadAddress(job.root, job.op->address, bytes, error);
      if (ok) {
        // An exception leaving the thread function would end the whole program, so a
        // std::exception becomes this load's error instead.
        try {
          result = job.decode(std::move(bytes), job.op->address);
          if (!result) ok = false, error = "the asset at address '" + job.op->address + "' decoded to nothing";
        } catch (const std::exception& e) {
          ok = false;
          error = "the asset at address '" + job.op->address + "' cannot be decoded: " + e.what();
        }
      }
      PostFinish(std::move(job.op), ok, std::move(result), std::move(error));
      JobEnded();
    }
  }

  // After the job's result is posted, so a waiter's next drain runs it.
  void JobEnded() {
    {
      std::lock_guard lock(mutex_);
      --working_;
    }
    idle_.notify_all();
  }

  // Any thread. The completion runs in the world's next frame, unless the
  // world or these assets have ended by then.
  void PostFinish(std::shared_ptr<AssetOp> op, bool ok, std::shared_ptr<void> result, std::string error) {
    // The closure owns op, which keeps it alive until Finish returns, but holds the core weakly,
    // so a late post does not prolong its life. mutable allows the captures to be moved out.
    poster_.Post([core = weak_from_this(), op = std::move(op), ok, result = std::move(result),
                  error = std::move(error)]() mutable {
      auto self = core.lock();
      if (!self || self->shutDown_) return;
      self->Finish(*op, ok, std::move(result), std::move(error));
    });
  }

  // Main thread.
  void Finish(AssetOp& op, bool ok, std::shared_ptr<void> result, std::string error) {
    if (op.holders == 0) return;  // every holder let go while it loaded
    op.done = true;
    op.status = ok ? AsyncStatus::Succeeded : AsyncStatus::Failed;
    op.result = std::move(result);
    op.error = std::move(error);
    // Completions may load or release; walk a copy.
    auto holds = op.holds;
    for (auto& weak : holds)
      if (auto hold = weak.lock()) hold->Complete();
  }

  const Application& app_;
  MainThreadQueue::Poster poster_;
  const int workerCount_;
  std::map<Key, std::shared_ptr<AssetOp>> cache_;  // main thread
  bool shutDown_ = false;                            // main thread

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  std::condition_variable idle_;
  size_t working_ = 0;  // jobs queued or being read and decoded
  bool stopping_ = false;
  std::vector<std::thread> threads_;  // main thread starts and joins them
};

AssetHold::~AssetHold() { Release(); }

void AssetHold::Release() {
  if (released) return;
  released = true;
  // Also breaks the cycle that forms when a callback captures a handle to its own hold.
  completions.clear();
  if (auto core = assets.lock()) core->Drop(*op);
  else --op->holders;
  auto& list = op->holds;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [this](const std::weak_ptr<AssetHold>& w) {
                              auto p = w.lock();
                              // During destruction this hold's own weak pointer no longer locks,
                              // so the null test is what removes its entry, along with other dead
                              // ones.
                              return !p || p.get() == this;
                            }),
             list.end());
}

void AssetHold::AddCompletion(Callback fn, const Component* owner) {
  // The owned flag is needed because an expired owner and no owner at all would both lock to null
  // in Complete.
  Completion c{std::move(fn), owner != nullptr, {}};
  if (owner) c.owner = owner->weak_from_this();
  completions.push_back(std::move(c));
  if (op->done) Complete();
}

void AssetHold::Complete() {
  auto self = shared_from_this();  // a completion may drop the last handle
  // released is tested again on each pass, so a completion that calls Release stops those after
  // it.
  while (!released && !completions.empty()) {
    // Taken off the list before the call, because the completion may add others and re-enter
    // Complete, and must not run twice.
    auto c = std::move(completions.front());
    completions.erase(completions.begin());
    if (c.owned) {
      auto owner = c.owner.lock();
      if (!owner || owner->IsDestroyed()) continue;
    }
    try {
      c.fn(self);
    } catch (const std::exception& e) {
      Log::Error("Completion of the asset load of '" + op->address + "' failed: " + e.what());
    }
  }
}

}  // namespace detail

Assets::Assets(const Application& app, MainThreadQueue& queue, int workers)
    : core_(std::make_shared<detail::AssetsCore>(app, queue, workers)) {}

Assets::~Assets() { Shutdown(); }

std::filesystem::path Assets::Resolve(const std::string& address) const {
  return ResolveAddress(core_->ContentRoot(), address);
}

// Bypasses the cache and the workers, so nothing is shared and no hold is made.
bool Assets::ReadBytes(const std::string& address, std::string& bytes, std::string& error) const {
  return ReadAddress(core_->ContentRoot(), address, bytes, error);
}

std::shared_ptr<detail::AssetHold> Assets::Start(const std::string& address, std::type_index type, Decode decode) {
  return core_->Start(address, type, decode);
}

void Assets::Shutdown() { core_->Shutdown(); }

size_t Assets::heldCount() const { return core_->heldCount(); }

bool Assets::WaitForWorkers(std::chrono::milliseconds timeout) { return core_->WaitForWorkers(timeout); }

}  // namespace engine
