#pragma once
// A test double of the file storage: it answers with scripted addresses or
// failures, and can hold answers back until released.
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "services/file_storage.h"

namespace services {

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
