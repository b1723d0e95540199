#pragma once
// Assets by address. A load reads the file behind an address from the content
// folder on a worker thread, decodes it there, and completes on the main
// thread (during a frame). The handle tells success or failure and is released
// explicitly by its owner.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace engine {

enum class AsyncStatus { None, Succeeded, Failed };

template <class T>
class AsyncOperationHandle {
 public:
  struct State {
    std::string address;
    std::atomic<bool> done{false};  // set on the main thread
    AsyncStatus status = AsyncStatus::None;
    std::shared_ptr<T> result;
    std::string error;
    std::vector<std::function<void(AsyncOperationHandle)>> completed;
    bool released = false;
  };

  AsyncOperationHandle() = default;
  explicit AsyncOperationHandle(std::shared_ptr<State> s) : state_(std::move(s)) {}

  bool IsValid() const { return state_ && !state_->released; }
  bool IsDone() const { return state_ && state_->done.load(std::memory_order_acquire); }
  AsyncStatus Status() const { return state_ ? state_->status : AsyncStatus::None; }
  std::shared_ptr<T> Result() const { return state_ && !state_->released ? state_->result : nullptr; }
  const std::string& Error() const { return state_->error; }
  const std::string& Address() const { return state_->address; }
  // Called on the main thread when the load ends; at once if it already has.
  void OnCompleted(std::function<void(AsyncOperationHandle)> fn) {
    if (!state_) return;
    if (IsDone()) fn(*this);
    else state_->completed.push_back(std::move(fn));
  }
  // Drops the loaded asset; callbacks not yet run are not called.
  void Release() {
    if (!state_) return;
    state_->released = true;
    state_->result.reset();
    state_->completed.clear();
  }
  State* state() const { return state_.get(); }

 private:
  std::shared_ptr<State> state_;
};

class Assets {
 public:
  // Content folder addresses are resolved against (Application::contentPath() by default).
  static std::filesystem::path Resolve(const std::string& address);
  // Reads the bytes behind an address; false with `error` set when it cannot.
  static bool ReadBytes(const std::string& address, std::string& bytes, std::string& error);

  // `decode` turns the file's bytes into the asset on the worker; a throw fails the load.
  template <class T>
  static AsyncOperationHandle<T> LoadAsync(const std::string& address,
                                           std::function<std::shared_ptr<T>(const std::string& bytes)> decode) {
    auto state = std::make_shared<typename AsyncOperationHandle<T>::State>();
    state->address = address;
    RunLoad(address, [state, decode](bool ok, std::string bytes, std::string error) {
      std::shared_ptr<T> result;
      if (ok) {
        try {
          result = decode(bytes);
          if (!result) ok = false, error = "decoder gave nothing";
        } catch (const std::exception& e) {
          ok = false;
          error = e.what();
        }
      }
      return [state, ok, result, error]() {
        if (state->released) return;
        state->status = ok ? AsyncStatus::Succeeded : AsyncStatus::Failed;
        state->result = result;
        state->error = error;
        state->done.store(true, std::memory_order_release);
        auto callbacks = std::move(state->completed);
        AsyncOperationHandle<T> h(state);
        for (auto& cb : callbacks) cb(h);
      };
    });
    return AsyncOperationHandle<T>(state);
  }

 private:
  using Finish = std::function<void()>;
  // Reads on a worker, calls `work` there, posts what it returns to the main thread.
  static void RunLoad(const std::string& address, std::function<Finish(bool, std::string, std::string)> work);
};

}  // namespace engine
