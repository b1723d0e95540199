#pragma once
// The backend's file storage, as the game uses it: the download address of a
// stored path. Answers arrive on the main thread, through the world's queue.
//
// - EmbeddedFileStorage: this machine has no storage; every request fails,
//   so callers take their fallback address.
// - ScriptedFileStorage: a test double answering with scripted addresses or
//   failures, and able to hold answers back until released.
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/main_thread.h"

namespace services {

struct DownloadUrlResult {
  enum class Status { Succeeded, Failed, Cancelled };
  Status status = Status::Failed;
  std::string url;    // when Succeeded
  std::string error;  // when Failed
  bool ok() const { return status == Status::Succeeded; }
};

class FileStorage {
 public:
  using UrlCallback = std::function<void(const DownloadUrlResult&)>;
  virtual ~FileStorage() = default;
  // Asks for the download address of `path` (e.g. "/1024x512/farm.png");
  // `done` runs later on the main thread, never inside this call.
  virtual void GetDownloadUrl(const std::string& path, UrlCallback done) = 0;
};

class EmbeddedFileStorage : public FileStorage {
 public:
  explicit EmbeddedFileStorage(engine::MainThreadQueue::Poster poster) : poster_(std::move(poster)) {}
  void GetDownloadUrl(const std::string& path, UrlCallback done) override;

 private:
  engine::MainThreadQueue::Poster poster_;
};

class ScriptedFileStorage : public FileStorage {
 public:
  explicit ScriptedFileStorage(engine::MainThreadQueue::Poster poster) : poster_(std::move(poster)) {}

  // Answers for a path; a path with no script fails.
  void SetUrl(const std::string& path, std::string url);
  void SetFailure(const std::string& path, std::string error);
  void SetCancelled(const std::string& path);
  // While held, answers wait until Release() posts them.
  void Hold(bool hold) { hold_ = hold; }
  void Release();

  void GetDownloadUrl(const std::string& path, UrlCallback done) override;
  const std::vector<std::string>& requests() const { return requests_; }

 private:
  void Answer(const std::string& path, UrlCallback done);
  engine::MainThreadQueue::Poster poster_;
  std::map<std::string, DownloadUrlResult> script_;
  std::vector<std::string> requests_;
  std::deque<std::pair<std::string, UrlCallback>> held_;
  bool hold_ = false;
};

}  // namespace services
