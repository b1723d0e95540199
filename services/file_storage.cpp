#include "services/file_storage.h"

#include <mutex>
#include <utility>

namespace services {

namespace {
std::mutex g_storageMutex;
std::shared_ptr<FileStorage> g_storage;
}  // namespace

void SetFileStorage(std::shared_ptr<FileStorage> storage) {
  std::lock_guard lock(g_storageMutex);
  g_storage = std::move(storage);
}

std::shared_ptr<FileStorage> InstalledFileStorage() {
  std::lock_guard lock(g_storageMutex);
  return g_storage;
}

void EmbeddedFileStorage::GetDownloadUrl(const std::string& path, UrlCallback done) {
  DownloadUrlResult r;
  r.status = DownloadUrlResult::Status::Failed;
  r.error = "No file storage on this machine: " + path;
  poster_.Post([done = std::move(done), r]() { done(r); });
}

}  // namespace services
