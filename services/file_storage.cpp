/*
 * Keeps the program's FileStorage in the engine's Locator, and answers each embedded request with
 * a Failed result naming the path, posted through poster_ instead of calling done directly.
 */
#include "services/file_storage.h"

#include <utility>

#include "engine/services.h"

namespace services {

void SetFileStorage(std::shared_ptr<FileStorage> storage) { engine::Locator<FileStorage>::Reset(std::move(storage)); }

std::shared_ptr<FileStorage> InstalledFileStorage() { return engine::Locator<FileStorage>::Value(); }

void EmbeddedFileStorage::GetDownloadUrl(const std::string& path, UrlCallback done) {
  DownloadUrlResult r;
  r.status = DownloadUrlResult::Status::Failed;
  r.error = "No file storage on this machine: " + path;
  poster_.Post([done = std::move(done), r]() { done(r); });
}

}  // namespace services
