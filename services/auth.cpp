#include "services/auth.h"

#include <mutex>
#include <utility>

namespace services::auth {
namespace {

struct Installed {
  std::mutex mutex;
  std::shared_ptr<AuthService> service;
};

Installed& State() {
  static Installed state;
  return state;
}

}  // namespace

const char* StatusName(SignInResult::Status status) {
  switch (status) {
    case SignInResult::Status::Succeeded: return "Succeeded";
    case SignInResult::Status::Failed: return "Failed";
    case SignInResult::Status::Cancelled: return "Cancelled";
  }
  return "Failed";
}

std::shared_ptr<AuthService> Auth() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  return s.service;
}

void SetAuth(std::shared_ptr<AuthService> service) {
  auto& s = State();
  std::shared_ptr<AuthService> previous;  // released after the lock
  std::lock_guard lock(s.mutex);
  previous = std::exchange(s.service, std::move(service));
}

}  // namespace services::auth
