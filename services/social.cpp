#include "services/social.h"

#include <mutex>
#include <utility>

namespace services::social {
namespace {

struct Installed {
  std::mutex mutex;
  std::shared_ptr<SocialSdk> sdk;
};

Installed& State() {
  static Installed state;
  return state;
}

}  // namespace

std::shared_ptr<SocialSdk> Social() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  return s.sdk;
}

void SetSocial(std::shared_ptr<SocialSdk> sdk) {
  auto& s = State();
  std::shared_ptr<SocialSdk> previous;  // released after the lock
  std::lock_guard lock(s.mutex);
  previous = std::exchange(s.sdk, std::move(sdk));
}

}  // namespace services::social
