/*
 * Keeps the process-wide SDK in the engine's locator, which these two functions read and replace.
 */
#include "services/social.h"

#include <utility>

#include "engine/services.h"

namespace services::social {

std::shared_ptr<SocialSdk> Social() { return engine::Locator<SocialSdk>::Value(); }

void SetSocial(std::shared_ptr<SocialSdk> sdk) { engine::Locator<SocialSdk>::Reset(std::move(sdk)); }

}  // namespace services::social
