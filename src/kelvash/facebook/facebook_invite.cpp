/*
 * Gives one button two roles, chosen by the saved login flag at each press: start a login, or open
 * the friend finder. Start subscribes to the helper's success callback, which comes after the
 * login is recorded, so the label then switches. Friend finder results go only to the log and
 * analytics.
 */
#include "kelvash/facebook/facebook_invite.h"

#include <exception>
#include <vector>

#include "engine/log.h"
#include "kelvash/facebook/facebook_helper.h"
#include "kelvash/firebase/analytics_manager.h"
#include "kelvash/firebase/remote_values.h"
#include "kelvash/localization/localization_manager.h"
#include "kelvash/serialization/save_manager.h"
#include "services/analytics.h"

namespace {

constexpr const char* kTag = "FacebookInvite";

// Asks the save, not the SDK or the backend session; a missing save counts as logged out.
bool LoggedIn() {
  auto* saves = kelvash::serialization::SaveManager::Instance();
  return saves && saves->save() && saves->save()->userInfo->logged;
}

}  // namespace

void FacebookInvite::Awake() {
  gameObject()->SetActive(kelvash::firebase::RemoteBoolean(kelvash::firebase::remote_keys::kShowFbInvite));
}

void FacebookInvite::Start() {
  if (auto* helper = kelvash::facebook::FacebookHelper::Instance())
    helper->OnFacebookLoginSuccess.Add(this, kTag, [this] { RefreshLabel(); });
  RefreshLabel();
}

void FacebookInvite::RefreshLabel() {
  auto* text = label.get();
  auto* localization = kelvash::localization::LocalizationManager::Instance();
  if (!text || !localization) return;
  text->text = localization->translate(LoggedIn() ? "invite_friends" : "login");
}

void FacebookInvite::OpenFacebookInvite() {
  if (!LoggedIn()) {
    // The friend finder does not follow by itself; after the login the player has to press again.
    if (auto* helper = kelvash::facebook::FacebookHelper::Instance()) helper->Login();
    return;
  }
  auto sdk = services::social::Social();
  if (!sdk) return;
  auto self = RefTo<FacebookInvite>();
  // Covers what the call itself throws; a result delivered later runs outside this block.
  try {
    sdk->AppRequestFriendFinder([self](std::optional<services::social::FriendFinderResult> result) {
      if (auto* invite = self.get()) invite->OnFriendFinderResult(result);
    });
  } catch (const std::exception& e) {
    if (auto* analytics = kelvash::firebase::AnalyticsManager::Instance())
      analytics->LogEvent("facebook_friends_error", "exception", std::string(e.what()));
  }
}

void FacebookInvite::OnFriendFinderResult(const std::optional<services::social::FriendFinderResult>& result) {
  if (!result) {
    engine::Log::Info("Null Response\n");
    return;
  }
  // Errors, cancelled dialogs and empty answers end here unlogged, so the event stands for real
  // responses only.
  if (!result->error.empty() || result->cancelled || result->rawResult.empty()) return;
  try {
    services::Analytics().LogEvent("facebook_share_friends", {{"response", result->rawResult}});
  } catch (const std::exception&) {
    // Sending is best effort.
  }
}
