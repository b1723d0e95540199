#include "app/account_screens.h"

#include <string>

#include "app/ui_authoring.h"
#include "engine/graphics.h"
#include "kelvash/facebook/facebook_helper.h"
#include "kelvash/facebook/facebook_invite.h"
#include "kelvash/facebook/login_modal.h"

namespace app {
namespace {

using engine::Color;
using engine::GameObject;

constexpr Color kFacebook{0x3B / 255.0f, 0x59 / 255.0f, 0x98 / 255.0f, 1};
using palette::kPanel;
using palette::kWhite;
constexpr Color kGood{0.55f, 0.9f, 0.6f, 1};
constexpr Color kBad{1.0f, 0.55f, 0.5f, 1};

GameObject* Button(engine::World& w, const std::string& name, GameObject* parent, float top, float width,
                   float height, const std::string& text, Color tint) {
  return ButtonRect(w, name, parent, 340, top, width, height, text, tint, kWhite, 34);
}

GameObject* Message(engine::World& w, const std::string& name, GameObject* parent, float top, const std::string& text,
                    Color color) {
  auto* o = Rect(w, name, parent, 340, top, 680, 44);
  Label(o, text, 30, color, true)->raycastTarget = false;
  return o;
}

engine::Ref<GameObject> RefOf(GameObject* o) { return engine::Ref<GameObject>(o->shared_from_this()); }

}  // namespace

void AuthorAccountScreens(engine::World& w, GameObject* canvas) {
  // The cloud save comes with the scene services (both scenes); the social login lives with its scene.
  w.CreateObject("FacebookHelper")->AddComponent<kelvash::facebook::FacebookHelper>();

  auto* account = Rect(w, "Account", canvas, 360, 880, 680, 230);
  auto* login = Button(w, "LoginButton", account, 0, 480, 96, "Log in with Facebook", kFacebook);
  auto* loggedIn = Message(w, "LoggedIn", account, 0, "Logged in", kGood);
  auto* restore = Button(w, "RestoreButton", account, 52, 480, 80, "Restore progress", kPanel);
  auto* loginError = Message(w, "LoginError", account, 104, "Login failed", kBad);
  loginError->SetActive(false);  // until a login fails
  auto* restored = Message(w, "RestoreSuccess", account, 140, "Progress restored", kGood);
  auto* restoreError = Message(w, "RestoreError", account, 140, "Could not restore your progress", kBad);

  auto* modal = account->AddComponent<LoginModal>([&](LoginModal& m) {
    m.activated = true;
    m.enableIfLogged = {RefOf(loggedIn), RefOf(restore)};
    m.disableIfLogged = {RefOf(login)};
    m.enableIfLoginError = {RefOf(loginError)};
    m.enableIfRestoreSuccess = {RefOf(restored)};
    m.enableIfRestoreError = {RefOf(restoreError)};
  });
  login->GetComponent<engine::Button>()->onClick.Connect(*modal, [modal, loginError] {
    loginError->SetActive(false);  // a new try clears the last failure
    modal->Login();
  });
  restore->GetComponent<engine::Button>()->onClick.Connect(*modal, [modal] { modal->RestoreData(); });

  // The button's label names its action: "login" or "invite_friends", translated.
  auto* invite = Button(w, "InviteButton", canvas, 1130, 420, 80, "", kFacebook);
  auto* inviteLabel = invite->children().front()->GetComponent<engine::Text>();
  auto* component = invite->AddComponent<FacebookInvite>(
      [&](FacebookInvite& f) { f.label = inviteLabel->RefTo<engine::Text>(); });
  invite->GetComponent<engine::Button>()->onClick.Connect(*component, [component] { component->OpenFacebookInvite(); });
}

}  // namespace app
