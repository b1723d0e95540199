#pragma once
// Assets by address. Each world owns one `Assets` (`World::assets()`): a load
// reads the file behind an address from the world's content folder on a small
// pool of worker threads, decodes it there, and completes on the main thread
// (at the start of a frame, through the world's main-thread queue).
//
// Loads are shared: while any holder keeps a load of an address, another load
// of that address (as the same type) gets the same operation and the same
// result. Every `Load` is one hold; `Release` (or dropping the last copy of
// the handle) ends it, and the cache lets go of the asset with its last
// holder. A failed load is not handed to later loads: they try again.
//
// The world's end waits for the loads in flight; a completion never runs
// after its hold was released, after the component it was tied to is gone,
// or after its world has ended.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/fwd.h"

namespace engine {

enum class AsyncStatus { None, Succeeded, Failed };

// Turns the bytes of an asset file into an asset of type T. It runs on a
// worker thread, so it must not touch the world; a throw fails the load with
// its message. Specialise it once per type loaded by address (level packs,
// pictures, ...); text and JSON come with the engine. The signature is
//   static std::shared_ptr<T> Decode(std::string bytes, const std::string& address);
template <class T>
struct AssetDecoder;

template <>
struct AssetDecoder<std::string> {
  static std::shared_ptr<std::string> Decode(std::string bytes, const std::string& address);
};

template <>
struct AssetDecoder<nlohmann::json> {
  static std::shared_ptr<nlohmann::json> Decode(std::string bytes, const std::string& address);
};

// A picture by address: the sprite names the file, which the backend draws;
// a missing or empty file fails the load.
template <>
struct AssetDecoder<Sprite> {
  static std::shared_ptr<Sprite> Decode(std::string bytes, const std::string& address);
};

// An address is a relative path inside the content folder; empty when it is
// empty, absolute or climbs out with "..".
std::filesystem::path ResolveAddress(const std::filesystem::path& contentRoot, const std::string& address);
bool IsValidAddress(const std::string& address);
// Reads a regular file behind an address; false with `error` set when it cannot.
bool ReadAddress(const std::filesystem::path& contentRoot, const std::string& address, std::string& bytes,
                 std::string& error);

namespace detail {
class AssetsCore;
struct AssetHold;

// One load of one address, shared by all its holders. Main thread only,
// except `abandoned`, which the worker reads to skip work nobody waits for.
struct AssetOp {
  AssetOp(std::string a, std::type_index t) : address(std::move(a)), type(t) {}
  std::string address;
  std::type_index type;
  bool done = false;
  AsyncStatus status = AsyncStatus::None;
  std::shared_ptr<void> result;
  std::string error;
  int holders = 0;
  std::vector<std::weak_ptr<AssetHold>> holds;
  std::atomic<bool> abandoned{false};
};

// One `Load` call's claim on an operation; the handles of that call share it.
struct AssetHold : std::enable_shared_from_this<AssetHold> {
  using Callback = std::function<void(const std::shared_ptr<AssetHold>&)>;
  struct Completion {
    Callback fn;
    bool owned = false;
    std::weak_ptr<const Component> owner;
  };
  AssetHold(std::shared_ptr<AssetOp> o, std::weak_ptr<AssetsCore> a) : op(std::move(o)), assets(std::move(a)) {}
  AssetHold(const AssetHold&) = delete;
  AssetHold& operator=(const AssetHold&) = delete;
  ~AssetHold();

  void Release();
  void AddCompletion(Callback fn, const Component* owner);
  // Runs the completions waiting on this hold (the load has ended).
  void Complete();

  std::shared_ptr<AssetOp> op;
  std::weak_ptr<AssetsCore> assets;
  bool released = false;
  std::vector<Completion> completions;
};

const std::string& EmptyText();
}  // namespace detail

// The handle of a load. Copies share one hold. Main thread only.
template <class T>
class AssetHandle {
 public:
  AssetHandle() = default;

  // Holds a load that has not been released.
  bool IsValid() const { return hold_ && !hold_->released; }
  bool IsDone() const { return hold_ && hold_->op->done; }
  AsyncStatus Status() const { return hold_ ? hold_->op->status : AsyncStatus::None; }
  // The asset, shared with every other holder of the address (so treat it
  // as read-only); none before success and after release.
  std::shared_ptr<T> Result() const { return IsValid() ? std::static_pointer_cast<T>(hold_->op->result) : nullptr; }
  const std::string& Error() const { return hold_ ? hold_->op->error : detail::EmptyText(); }
  const std::string& Address() const { return hold_ ? hold_->op->address : detail::EmptyText(); }

  // Called on the main thread when the load ends; at once if it already has.
  // Never called once this hold is released.
  void OnCompleted(std::function<void(const AssetHandle&)> fn) { Add(std::move(fn), nullptr); }
  // The same, and never called once `owner` is destroyed.
  void OnCompleted(const Component& owner, std::function<void(const AssetHandle&)> fn) { Add(std::move(fn), &owner); }

  // Ends this hold (once, whichever copy calls it): completions not yet run
  // are dropped, and the asset goes when its last holder lets go.
  void Release() {
    if (hold_) hold_->Release();
  }

 private:
  friend class Assets;
  explicit AssetHandle(std::shared_ptr<detail::AssetHold> hold) : hold_(std::move(hold)) {}
  void Add(std::function<void(const AssetHandle&)> fn, const Component* owner) {
    if (!IsValid()) return;
    hold_->AddCompletion([fn = std::move(fn)](const std::shared_ptr<detail::AssetHold>& h) { fn(AssetHandle(h)); },
                         owner);
  }
  std::shared_ptr<detail::AssetHold> hold_;
};

class Assets {
 public:
  static constexpr int kWorkers = 2;

  // Addresses are resolved against `app`'s content folder; completions are
  // posted to `queue`. Both must outlive this object (the world owns all three).
  Assets(const Application& app, MainThreadQueue& queue, int workers = kWorkers);
  ~Assets();  // Shutdown()
  Assets(const Assets&) = delete;
  Assets& operator=(const Assets&) = delete;

  // The file behind an address in the content folder (empty when the address is not allowed).
  std::filesystem::path Resolve(const std::string& address) const;
  // Reads it now, on the calling thread; false with `error` set when it cannot.
  bool ReadBytes(const std::string& address, std::string& bytes, std::string& error) const;

  // Starts (or shares) the load of `address` as a T, decoded by AssetDecoder<T>.
  template <class T>
  AssetHandle<T> Load(const std::string& address) {
    return AssetHandle<T>(
        Start(address, typeid(T), [](std::string bytes, const std::string& at) -> std::shared_ptr<void> {
          return AssetDecoder<T>::Decode(std::move(bytes), at);
        }));
  }

  // Waits for the loads in flight and stops the workers; loads not started
  // yet fail, and no completion of a load runs afterwards. Main thread.
  void Shutdown();

  // Addresses (per type) currently held.
  size_t heldCount() const;

  // Waits, in real time, until no load started so far is still being read or
  // decoded, so the next frame hands every result over. A driver that moves
  // time by fixed frames uses it to get the same frames on every run. False
  // when `timeout` passed first. Main thread.
  bool WaitForWorkers(std::chrono::milliseconds timeout);

 private:
  using Decode = std::shared_ptr<void> (*)(std::string bytes, const std::string& address);
  std::shared_ptr<detail::AssetHold> Start(const std::string& address, std::type_index type, Decode decode);
  std::shared_ptr<detail::AssetsCore> core_;
};

}  // namespace engine
