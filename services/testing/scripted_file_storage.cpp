/*
 * Answers download-address requests from a script kept per path, posting each answer through the
 * poster or holding the request until release. The script is looked up when the answer is made, so
 * one set between a held request and Release() still counts.
 */
#include "services/testing/scripted_file_storage.h"

namespace services {

void ScriptedFileStorage::SetUrl(const std::string& path, std::string url) {
  script_[path] = {DownloadUrlResult::Status::Succeeded, std::move(url), {}};
}

void ScriptedFileStorage::SetFailure(const std::string& path, std::string error) {
  script_[path] = {DownloadUrlResult::Status::Failed, {}, std::move(error)};
}

void ScriptedFileStorage::SetCancelled(const std::string& path) {
  script_[path] = {DownloadUrlResult::Status::Cancelled, {}, {}};
}

void ScriptedFileStorage::GetDownloadUrl(const std::string& path, UrlCallback done) {
  requests_.push_back(path);
  if (hold_)
    held_.emplace_back(path, std::move(done));
  else
    Answer(path, std::move(done));
}

void ScriptedFileStorage::Release() {
  // The list is emptied first and hold_ is left alone, so requests made later go on waiting.
  auto held = std::exchange(held_, {});
  for (auto& [path, done] : held) Answer(path, std::move(done));
}

void ScriptedFileStorage::Answer(const std::string& path, UrlCallback done) {
  DownloadUrlResult r;
  if (auto it = script_.find(path); it != script_.end())
    r = it->second;
  else
    r.error = "Object does not exist at location: " + path;
  poster_.Post([done = std::move(done), r]() { done(r); });
}

}  // namespace services
