/*
 * Keeps the process-wide sign-in service in a locator slot, which may be empty, and turns sign-in
 * statuses into text.
 */
#include "services/auth.h"

#include <utility>

#include "engine/services.h"

namespace services::auth {

const char* StatusName(SignInResult::Status status) {
  switch (status) {
    case SignInResult::Status::Succeeded: return "Succeeded";
    case SignInResult::Status::Failed: return "Failed";
    case SignInResult::Status::Cancelled: return "Cancelled";
  }
  // Reached only by a value outside the enum, which then reads as a failure.
  return "Failed";
}

std::shared_ptr<AuthService> Auth() { return engine::Locator<AuthService>::Value(); }

void SetAuth(std::shared_ptr<AuthService> service) { engine::Locator<AuthService>::Reset(std::move(service)); }

}  // namespace services::auth
