#include "app/account_screens.h"

#include <string>

#include "app/ui_authoring.h"
#include "engine/graphics.h"
#include "kelvash/facebook/facebook_helper.h"
#include "kelvash/facebook/facebook_invite.h"
#include "kelvash/facebook/login_modal.h"
#include "kelvash/localization/localization_manager.h"
#include "kelvash/serialization/save_manager.h"

namespace app {
namespace {

using engine::Color;
using engine::GameObject;

constexpr Color kFacebook{0x3B / 255.0f, 0x59 / 255.0f, 0x98 / 255.0f, 1};
using palette::kPanel;
using palette::kWhite;
constexpr Color kGood{0.55f, 0.9f, 0.6f, 1};
constexpr Color kBad{1.0f, 0.55f, 0.5f, 1};

// Where the account screen's parts sit in its band of the menu.
namespace layout {
constexpr Box kAccount{360, 880, 680, 230};
constexpr float kCentre = 340;  // of the band
constexpr Box kLogin{kCentre, 0, 480, 96};
constexpr Box kRestore{kCentre, 52, 480, 80};
constexpr float kMessageWidth = 680, kMessageHeight = 44;
constexpr float kLoggedInTop = 0, kLoginErrorTop = 104, kRestoreResultTop = 140;
constexpr Box kInvite{kCentre, 1130, 420, 80};  // on the canvas, below the band
}  // namespace layout

GameObject* AccountButton(engine::World& w, GameObject* parent, const std::string& name, const Box& box,
                          const std::string& key, Color tint) {
  return app::Button(w, parent, {.name = name, .box = box, .key = key, .tint = tint, .ink = kWhite, .fontSize = 34});
}

GameObject* Message(engine::World& w, GameObject* parent, const std::string& name, float top, const std::string& key,
                    Color color) {
  const Box box{layout::kCentre, top, layout::kMessageWidth, layout::kMessageHeight};
  return Label(w, parent, name, box, {.key = key, .size = 30, .color = color, .bold = true})->gameObject();
}

}  // namespace

std::string LoggedInText(const std::string& email, const std::string& userId) {
  auto* localization = kelvash::localization::LocalizationManager::Instance();
  if (!localization || !localization->currentTrans) return {};
  const std::string& who = !email.empty() ? email : userId;
  if (who.empty()) return localization->translate("logged_in");
  std::string shown = localization->translate("logged_in_as");
  // A full-width colon carries its own spacing.
  return shown + (shown.ends_with("\uFF1A") ? "" : " ") + who;
}

void AccountName::Update() {
  auto* label = text.get();
  auto* saves = kelvash::serialization::SaveManager::Instance();
  if (!label || !saves || !saves->save()) return;
  const auto& info = *saves->save()->userInfo;
  const auto shown = LoggedInText(info.email.value_or(""), info.userId.value_or(""));
  if (!shown.empty() && label->text != shown) label->text = shown;
}

void AuthorAccountScreens(engine::World& w, GameObject* canvas) {
  // The cloud save comes with the scene services (both scenes); the social login lives with its scene.
  w.CreateObject("FacebookHelper")->AddComponent<kelvash::facebook::FacebookHelper>();

  using namespace layout;
  auto* account = Rect(w, canvas, "Account", kAccount);
  auto* login = AccountButton(w, account, "LoginButton", kLogin, "login_facebook", kFacebook);
  // Who is logged in, filled from the save record.
  auto* loggedIn = Message(w, account, "LoggedIn", kLoggedInTop, "", kGood);
  loggedIn->AddComponent<AccountName>(
      [&](AccountName& a) { a.text = loggedIn->GetComponent<engine::Text>()->RefTo<engine::Text>(); });
  auto* restore = AccountButton(w, account, "RestoreButton", kRestore, "restore_progress", kPanel);
  auto* loginError = Message(w, account, "LoginError", kLoginErrorTop, "login_failed", kBad);
  loginError->SetActive(false);  // until a login fails
  auto* restored = Message(w, account, "RestoreSuccess", kRestoreResultTop, "progress_restored", kGood);
  // A failed read: the cloud copy is unknown, and the saves stay on this device.
  auto* restoreError = Message(w, account, "RestoreError", kRestoreResultTop, "cloud_unreadable", kBad);

  auto* modal = account->AddComponent<LoginModal>([&](LoginModal& m) {
    m.activated = true;
    m.enableIfLogged = {RefOf(loggedIn), RefOf(restore)};
    m.disableIfLogged = {RefOf(login)};
    m.enableIfLoginError = {RefOf(loginError)};
    m.enableIfRestoreSuccess = {RefOf(restored)};
    m.enableIfRestoreError = {RefOf(restoreError)};
  });
  OnClick(login, *modal, [modal, loginError] {
    loginError->SetActive(false);  // a new try clears the last failure
    modal->Login();
  });
  OnClick(restore, *modal, [modal] { modal->RestoreData(); });

  // The button's label names its action: "login" or "invite_friends",
  // translated. It shows only once logged in, so the account area has one
  // login button.
  auto* invites = Rect(w, canvas, "Invite");
  modal->enableIfLogged.push_back(RefOf(invites));
  auto* invite = AccountButton(w, invites, "InviteButton", kInvite, "", kFacebook);
  auto* inviteLabel = LabelOf(invite);
  auto* component = invite->AddComponent<FacebookInvite>(
      [&](FacebookInvite& f) { f.label = inviteLabel->RefTo<engine::Text>(); });
  OnClick(invite, *component, [component] { component->OpenFacebookInvite(); });
}

}  // namespace app
