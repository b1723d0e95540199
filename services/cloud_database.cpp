#include "services/cloud_database.h"

#include <mutex>
#include <utility>

namespace services::clouddb {
namespace {

struct Installed {
  std::mutex mutex;
  std::shared_ptr<DatabaseService> service;
};

Installed& State() {
  static Installed state;
  return state;
}

}  // namespace

std::string Reference::Path() const {
  std::string path;
  for (const auto& k : keys_) {
    if (!path.empty()) path += '/';
    path += k;
  }
  return path;
}

bool Reference::Valid() const {
  for (const auto& k : keys_)
    if (!IsValidKey(k)) return false;
  return true;
}

bool IsValidKey(std::string_view key) {
  if (key.empty() || key.size() > kMaxKeyBytes) return false;
  for (char c : key) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
    switch (c) {
      case '/': case '.': case '#': case '$': case '[': case ']': return false;
      default: break;
    }
  }
  return true;
}

std::shared_ptr<DatabaseService> Database() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  return s.service;
}

void SetDatabase(std::shared_ptr<DatabaseService> service) {
  auto& s = State();
  std::shared_ptr<DatabaseService> previous;  // released after the lock
  std::lock_guard lock(s.mutex);
  previous = std::exchange(s.service, std::move(service));
}

}  // namespace services::clouddb
