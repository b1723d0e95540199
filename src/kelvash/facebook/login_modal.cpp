#include "kelvash/facebook/login_modal.h"

#include "kelvash/facebook/facebook_helper.h"
#include "kelvash/serialization/database_manager.h"
#include "kelvash/serialization/save_manager.h"
#include "services/auth.h"
#include "services/social.h"

namespace {

constexpr const char* kTag = "LoginModal";

void SetGroup(const LoginModal::Group& group, bool active) {
  for (const auto& object : group)
    if (auto* o = object.get()) o->SetActive(active);
}

// Logged in as far as the player can use it: the save says so and the
// backend has a session (a save from an earlier run may say logged in while
// nobody is signed in now; the player then needs the login button).
bool LoggedIn() {
  auto* saves = kelvash::serialization::SaveManager::Instance();
  if (!saves || !saves->save() || !saves->save()->userInfo->logged) return false;
  auto auth = services::auth::Auth();
  return auth && auth->CurrentUser().has_value();
}

// The cloud copy could not be read, so saves stay on this device: the
// restore-failed group says so until a read works.
bool CloudCopyUnreadable() {
  auto* cloud = kelvash::serialization::DatabaseManager::Instance();
  return cloud && cloud->CloudCopyUnreadable();
}

}  // namespace

void LoginModal::OnEnable() {
  if (!activated) return;
  if (auto* helper = kelvash::facebook::FacebookHelper::Instance()) {
    helper_ = helper->RefTo<kelvash::facebook::FacebookHelper>();
    helper->OnFacebookLoginSuccess.Add(this, kTag, [this] { OnLoginSuccess(); });
    helper->OnFacebookLoginError.Add(this, kTag, [this] { OnLoginError(); });
  }
  if (auto* cloud = kelvash::serialization::DatabaseManager::Instance()) {
    cloud_ = cloud->RefTo<kelvash::serialization::DatabaseManager>();
    cloud->OnDataLoadedFromFirebase.Add(this, kTag,
                                        [this](kelvash::serialization::Text json) { OnRestoreSuccess(json); });
    cloud->OnErrorLoadingDataFromFirebase.Add(this, kTag, [this] { OnRestoreError(); });
  }
}

void LoginModal::OnDisable() {
  if (!activated) return;
  // Only managers still there: asking for an instance now could make a new
  // one while the scene goes away.
  if (auto* helper = helper_.get()) {
    helper->OnFacebookLoginSuccess.Remove(this, kTag);
    helper->OnFacebookLoginError.Remove(this, kTag);
  }
  if (auto* cloud = cloud_.get()) {
    cloud->OnDataLoadedFromFirebase.Remove(this, kTag);
    cloud->OnErrorLoadingDataFromFirebase.Remove(this, kTag);
  }
}

void LoginModal::Start() { Refresh(); }

void LoginModal::Login() {
  if (auto* helper = kelvash::facebook::FacebookHelper::Instance()) helper->Login();
}

void LoginModal::RestoreData() {
  if (auto* cloud = kelvash::serialization::DatabaseManager::Instance()) cloud->LoadData();
}

void LoginModal::Refresh() {
  if (!activated) return;
  bool logged = LoggedIn();
  SetGroup(enableIfLogged, logged);
  SetGroup(disableIfLogged, !logged);
  SetGroup(enableIfRestoreSuccess, false);
  SetGroup(enableIfRestoreError, logged && CloudCopyUnreadable());
}

void LoginModal::OnLoginSuccess() {
  auto sdk = services::social::Social();
  auto token = sdk ? sdk->CurrentAccessToken() : std::nullopt;
  auto* saves = kelvash::serialization::SaveManager::Instance();
  if (token && saves && saves->save()) {
    auto& info = *saves->save()->userInfo;
    info.facebookId = token->userId;
    info.logged = true;
  }
  RestoreData();
}

void LoginModal::OnLoginError() {
  SetGroup(enableIfLoginError, true);
  SetGroup(disableIfLoginError, false);
}

void LoginModal::OnRestoreSuccess(const kelvash::serialization::Text&) {
  if (!activated) return;
  Refresh();
  SetGroup(enableIfRestoreSuccess, true);
  SetGroup(disableIfRestoreSuccess, false);
}

void LoginModal::OnRestoreError() {
  SetGroup(enableIfRestoreSuccess, false);
  SetGroup(enableIfRestoreError, true);
}
