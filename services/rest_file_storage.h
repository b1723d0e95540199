#pragma once
// The backend's file storage over its REST protocol: the download address of
// a stored path is the object's address with the download token its metadata
// names. Pointed at a project, an emulator or a loopback server by
// "storageUrl" of online.json.
//
// GetDownloadUrl is called on a world's main thread; the metadata is read on
// a worker thread and the answer handed back to that world's queue.
#include <string>

#include "services/file_storage.h"
#include "services/internal/online_http.h"
#include "services/online_config.h"

namespace services::online {

class RestFileStorage final : public FileStorage {
 public:
  explicit RestFileStorage(OnlineConfig config);
  // Stops the requests in flight; their answers never run.
  ~RestFileStorage() override;

  void GetDownloadUrl(const std::string& path, UrlCallback done) override;

  // The object's address for a path ("/1024x512/farm.png" names the object
  // "1024x512/farm.png").
  std::string ObjectAddress(const std::string& path) const;
  // The download address from the object's address and its metadata (JSON);
  // throws OnlineDataError for metadata it cannot read.
  static std::string DownloadAddress(const std::string& objectAddress, const std::string& metadata);

 private:
  OnlineConfig config_;
  WorkerThreads workers_;
};

}  // namespace services::online
