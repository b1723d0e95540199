/*
 * Turns a stored path into an address the file can be downloaded from. GetDownloadUrl runs on the
 * world's main thread, fetches the object's metadata on a worker and posts the result back to that
 * world's queue. ObjectAddress and DownloadAddress do the text work and touch no shared state.
 */
#include "services/rest_file_storage.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "engine/main_thread.h"
#include "engine/world.h"

namespace services::online {

RestFileStorage::RestFileStorage(OnlineConfig config) : config_(std::move(config)) {}

RestFileStorage::~RestFileStorage() { workers_.Stop(); }

std::string RestFileStorage::ObjectAddress(const std::string& path) const {
  std::string_view name = path;
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  // The whole object name is one segment of the address: its slashes escaped.
  return config_.storageUrl + "/" + Escape(name);
}

// Metadata without download tokens, or with null there, is no error: the address then carries no
// token. Malformed metadata throws, and GetDownloadUrl turns that into a Failed result.
std::string RestFileStorage::DownloadAddress(const std::string& objectAddress, const std::string& metadata) {
  const auto j = nlohmann::json::parse(metadata, nullptr, false);
  if (j.is_discarded() || !j.is_object()) throw OnlineDataError("the storage's metadata is no JSON object");
  std::string address = objectAddress + "?alt=media";
  if (auto it = j.find("downloadTokens"); it != j.end() && !it->is_null()) {
    if (!it->is_string()) throw OnlineDataError("the storage's download tokens are no text");
    // Several tokens are listed with commas; any of them opens the file.
    const std::string tokens = it->get<std::string>();
    // "abc,def" gives "abc". Without a comma, find returns npos and substr takes the whole text.
    const std::string first = tokens.substr(0, tokens.find(','));
    if (!first.empty()) address += "&token=" + Escape(first);
  }
  return address;
}

void RestFileStorage::GetDownloadUrl(const std::string& path, UrlCallback done) {
  // The poster is taken here, on the calling thread, for the worker to use later. Without a
  // current world there is no queue to answer on, so `done` is never called.
  auto* world = engine::World::CurrentOrNull();
  if (!world) return;
  engine::MainThreadQueue::Poster poster = world->mainThread().poster();
  const std::string object = ObjectAddress(path);
  // The address and the limits are copied, so the task works without touching this object.
  const HttpLimits limits = config_.limits;
  auto answer = [poster, done](DownloadUrlResult result) {
    poster.Post([done, result = std::move(result)] { done(result); });
  };
  const bool started = workers_.Start([object, limits, answer, path](const std::atomic<bool>& stopping) {
    HttpRequest request;
    request.url = object;
    const HttpResponse response = PerformHttp(request, limits, &stopping);
    if (stopping.load()) return;
    DownloadUrlResult result;
    if (!response.ok()) {
      result.status = DownloadUrlResult::Status::Failed;
      // A transport error's own text comes first; when there is none, the HTTP status stands in,
      // such as "status 404".
      result.error = "No download address for " + path + ": " +
                     (response.error.empty() ? "status " + std::to_string(response.status) : response.error);
      return answer(std::move(result));
    }
    try {
      result.url = DownloadAddress(object, response.body);
      result.status = DownloadUrlResult::Status::Succeeded;
    } catch (const OnlineDataError& e) {
      result.status = DownloadUrlResult::Status::Failed;
      result.error = "No download address for " + path + ": " + e.what();
    }
    answer(std::move(result));
  });
  // A request that could not start still gets an answer, Cancelled, through the same queue as the
  // others.
  if (!started) {
    DownloadUrlResult cancelled;
    cancelled.status = DownloadUrlResult::Status::Cancelled;
    answer(std::move(cancelled));
  }
}

}  // namespace services::online
