#include "services/file_storage.h"

#include <utility>

namespace services {

void EmbeddedFileStorage::GetDownloadUrl(const std::string& path, UrlCallback done) {
  DownloadUrlResult r;
  r.status = DownloadUrlResult::Status::Failed;
  r.error = "No file storage on this machine: " + path;
  poster_.Post([done = std::move(done), r]() { done(r); });
}

}  // namespace services
