#pragma once
// The backend's file storage, as the game uses it: the download address of a
// stored path. Answers arrive on the main thread, through the world's queue.
//
// - EmbeddedFileStorage: this machine has no storage; every request fails,
//   so callers take their fallback address.
// - ScriptedFileStorage (services/testing/): a test double.
#include <functional>
#include <memory>
#include <string>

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

// The program's file storage, installed with the online services (the REST
// client when online.json configures a backend); none: the scenes use an
// EmbeddedFileStorage.
void SetFileStorage(std::shared_ptr<FileStorage> storage);
std::shared_ptr<FileStorage> InstalledFileStorage();

}  // namespace services
