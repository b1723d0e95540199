/*
 * Runs a login in which a worker thread polls the network while the main thread shows a code in a
 * dialog. LogInWithReadPermissions creates an Attempt, opens the dialog and starts Poll, which
 * asks for a code, polls for the token and then reads the user's id. The worker leaves the dialog
 * and the callbacks to jobs it posts to the main thread, where Finish ends the attempt, stores the
 * token and answers. Cancel, OnDestroy and Poll can each lead to a Finish, and the first one to
 * run decides the result. The atomic `over` tells the worker that its answer is no longer wanted.
 */
#include "services/device_login.h"

#include <nlohmann/json.hpp>
#include <algorithm>
#include <thread>

#include "engine/application.h"
#include "engine/graphics.h"
#include "engine/ui_builder.h"
#include "engine/world.h"
#include "services/dialog_look.h"
#include "services/online_replies.h"

namespace services::online {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

using engine::ui::CenterRect;

}  // namespace

// Held by shared pointer in the client, the dialog, the worker and the posted jobs, so it lasts
// until the last of them lets go. Across threads only `over` changes during the login; the worker
// otherwise uses `poster`, which is set before it starts.
struct DeviceLoginSocial::Attempt {
  engine::MainThreadQueue::Poster poster;
  // Raised when the login has ended (any way): the polls stop.
  std::atomic<bool> over{false};
  // Main thread only.
  bool finished = false;
  // One entry for each login call that joined this attempt. An entry may be an empty function, so
  // Finish tests it before the call.
  std::vector<std::function<void(social::LoginResult)>> callbacks;
  // The dialog can be destroyed before the attempt ends, so each use tests get() first.
  engine::Ref<DeviceLoginDialog> dialog;
  std::shared_ptr<DeviceLoginSocial::TokenSlot> slot;
};

namespace {

using Attempt = DeviceLoginSocial::Attempt;

// Main thread: ends the attempt once, closes its dialog and calls back.
void Finish(const std::shared_ptr<Attempt>& attempt, social::LoginResult result,
            std::optional<social::AccessToken> token) {
  // An answer and a cancel can both be queued for one attempt; the later one stops here, so the
  // callbacks run once.
  if (attempt->finished) return;
  attempt->finished = true;
  attempt->over.store(true, std::memory_order_release);
  // Only a success writes the slot: a cancelled or failed second login leaves the token of an
  // earlier one in place.
  if (token) {
    // The lock ends with this block, before the callbacks run: one that asks for
    // CurrentAccessToken takes the same mutex and would otherwise deadlock.
    std::lock_guard lock(attempt->slot->mutex);
    attempt->slot->token = std::move(token);
  }
  if (auto* dialog = attempt->dialog.get()) {
    // Detached before the destruction, or OnDestroy would find the attempt and post a cancel for a
    // login that has just ended.
    dialog->attempt.reset();
    dialog->world().Destroy(dialog->gameObject());
  }
  // Taken into a local first, so nothing a callback does to the attempt can disturb the loop.
  auto callbacks = std::move(attempt->callbacks);
  attempt->callbacks.clear();
  for (auto& callback : callbacks)
    if (callback) callback(result);
}

// Builds the dialog in its waiting state, with the code and the status still empty until ShowCode
// fills them. The dialog owns the attempt through a shared pointer, while the attempt gets only
// the returned Ref back.
engine::Ref<DeviceLoginDialog> OpenDialog(engine::World& w, const std::shared_ptr<Attempt>& attempt) {
  const auto look = dialogs::CurrentLook();
  // The dim covers the window, so taps do not reach the game behind.
  auto* root = engine::ui::DialogRoot(w, DeviceLoginSocial::kDialogName, look.dim);
  auto* dialog = root->AddComponent<DeviceLoginDialog>();
  dialog->attempt = attempt;

  // Places are offsets from the centre of the parent, y upwards: the 70 high title at 235 ends at
  // 270, 30 below the card's top edge at 300.
  auto* card = CenterRect(w, "DeviceLoginCard", root, 0, 0, 620, 600);
  dialogs::AddShape(card, look, look.card);
  dialogs::AddWords(CenterRect(w, "DeviceLoginTitle", card, 0, 235, 560, 70), "login_facebook",
                    dialogs::Say("login_facebook", "Log in with Facebook"), 40, look.accent, true);
  dialog->address = dialogs::AddWords(CenterRect(w, "DeviceLoginAddress", card, 0, 135, 560, 110), "login_getting_code",
                                      dialogs::Say("login_getting_code", "Getting a login code..."), 28, look.text,
                                      false);
  // The code is typed elsewhere letter by letter: it never breaks.
  dialog->code = dialogs::AddWords(CenterRect(w, "DeviceLoginCode", card, 0, 25, 560, 90), "", "", 60, look.accent, true);
  dialog->code->wrap = false;
  dialog->status =
      dialogs::AddWords(CenterRect(w, "DeviceLoginStatus", card, 0, -65, 560, 60), "", "", 26, look.soft, false);
  // Both buttons differ only in place, words, colours and the dialog method they call, which comes
  // as a member pointer.
  auto button = [&](const std::string& name, float x, const std::string& key, const std::string& label,
                    engine::Color tint, engine::Color ink, void (DeviceLoginDialog::*action)()) {
    auto* b = CenterRect(w, name, card, x, -205, 260, 88);
    dialogs::AddShape(b, look, tint);
    // The click handler keeps copies of the Ref and the action, since it runs long after this
    // function's locals are gone.
    auto ref = dialog->RefTo<DeviceLoginDialog>();
    b->AddComponent<engine::Button>()->onClick.Connect(*dialog, [ref, action] {
      if (auto* d = ref.get()) (d->*action)();
    });
    dialogs::AddButtonLabel(w, b, 260, 88, key, label, 30, ink);
  };
  // Centred at -140 and 140, two buttons 260 wide span -270 to -10 and 10 to 270, which leaves a
  // gap of 20 between them.
  button("DeviceLoginCancel", -140, "cancel", dialogs::Say("cancel", "Cancel"), look.row, look.text,
         &DeviceLoginDialog::Cancel);
  button("DeviceLoginOpen", 140, "open_page", dialogs::Say("open_page", "Open the page"), look.accent, look.accentInk,
         &DeviceLoginDialog::OpenAddress);
  return dialog->RefTo<DeviceLoginDialog>();
}

}  // namespace

// Reached through a job that Poll posts once the server has given a code. The address is kept for
// OpenAddress, which does nothing until then.
void DeviceLoginDialog::ShowCode(const std::string& userCode, const std::string& uri) {
  verificationUri = uri;
  if (address) {
    address->key = "login_enter_code";
    // The address reads left to right inside any sentence (an Arabic one
    // would otherwise move its "https://" about): a left-to-right isolate.
    address->text = dialogs::Say("login_enter_code", "On your phone or computer, go to :url and enter this code:",
                                 ":url", "\u2066" + uri + "\u2069");
  }
  if (code) code->text = userCode;
  ShowStatus(dialogs::Say("login_waiting", "Waiting for you to confirm..."));
  // ShowStatus changes the words only, so the key that names them is set here to match.
  if (status) status->key = "login_waiting";
}

void DeviceLoginDialog::ShowStatus(const std::string& text) {
  if (status) status->text = text;
}

void DeviceLoginDialog::Cancel() {
  if (!attempt) return;
  // Emptying the member makes a second tap return above, and keeps OnDestroy from posting another
  // cancel when the dialog is destroyed below.
  auto a = std::exchange(attempt, nullptr);
  // Raised at once rather than in the posted job, so the worker stops early and a new login does
  // not join this attempt.
  a->over.store(true, std::memory_order_release);
  // Told on a later frame, like every answer of the network.
  a->poster.Post([a] {
    social::LoginResult result;
    result.cancelled = true;
    Finish(a, result, std::nullopt);
  });
  world().Destroy(gameObject());
}

void DeviceLoginDialog::OpenAddress() {
  // The address comes from the server's reply, so it has to pass the check for openable addresses
  // before it goes to the system.
  if (!verificationUri.empty() && engine::Application::IsOpenableUrl(verificationUri))
    world().application().OpenURL(verificationUri);
}

void DeviceLoginDialog::OnDestroy() {
  // Torn down from outside (the program ends): the polls stop, and the
  // login ends as cancelled if the world still runs frames.
  if (attempt) {
    auto a = std::exchange(attempt, nullptr);
    a->over.store(true, std::memory_order_release);
    a->poster.Post([a] {
      social::LoginResult result;
      result.cancelled = true;
      Finish(a, result, std::nullopt);
    });
  }
}

DeviceLoginSocial::DeviceLoginSocial(OnlineConfig config) : DeviceLoginSocial(std::move(config), Options{}) {}

DeviceLoginSocial::DeviceLoginSocial(OnlineConfig config, Options options)
    : config_(std::move(config)), options_(options) {}

DeviceLoginSocial::~DeviceLoginSocial() {
  if (current_) current_->over.store(true, std::memory_order_release);
  // Poll reads the configuration and the options through `this`, so its threads must have returned
  // before the members are destroyed.
  workers_.Stop();
}

bool DeviceLoginSocial::IsInitialized() const { return initialized_; }

// The callback is posted even when the app id or client token is empty, so IsInitialized is what
// tells whether the configuration was complete. The second callback is ignored.
void DeviceLoginSocial::Init(std::function<void()> onInitComplete, std::function<void(bool shown)>) {
  // Nothing to load: the flow needs only the app id and client token of the configuration.
  initialized_ = !config_.appId.empty() && !config_.clientToken.empty();
  if (auto* world = engine::World::CurrentOrNull(); world && onInitComplete)
    world->mainThread().Post(std::move(onInitComplete));
}

void DeviceLoginSocial::ActivateApp() {}

bool DeviceLoginSocial::IsLoggedIn() const {
  std::lock_guard lock(slot_->mutex);
  return slot_->token.has_value();
}

std::optional<social::AccessToken> DeviceLoginSocial::CurrentAccessToken() const {
  std::lock_guard lock(slot_->mutex);
  return slot_->token;
}

void DeviceLoginSocial::LogInWithReadPermissions(std::vector<std::string> permissions,
                                                 std::function<void(social::LoginResult)> callback) {
  auto* world = engine::World::CurrentOrNull();
  if (!world) return;  // no frames, so nobody to answer
  // A second login while one is on screen waits for the same answer.
  if (current_ && !current_->over.load(std::memory_order_acquire) && current_->dialog.get()) {
    current_->callbacks.push_back(std::move(callback));
    return;
  }
  auto attempt = std::make_shared<Attempt>();
  attempt->poster = world->mainThread().poster();
  attempt->callbacks.push_back(std::move(callback));
  attempt->slot = slot_;
  attempt->dialog = OpenDialog(*world, attempt);
  current_ = attempt;
  std::string scope;
  // Joined with commas and none in front: "public_profile" and "email" become
  // "public_profile,email".
  for (const auto& p : permissions) scope += (scope.empty() ? "" : ",") + p;
  workers_.Start([this, attempt, scope](const std::atomic<bool>& stop) { Poll(attempt, scope, stop); });
}

// Runs on a worker thread from the request for a code to the final answer. A return without fail
// or a posted Finish happens only once ended() is true, when a cancel does the answering or the
// client is going away.
void DeviceLoginSocial::Poll(const std::shared_ptr<Attempt>& attempt, std::string scope,
                             const std::atomic<bool>& stop) {
  // The app signs its requests with id and client token joined by a bar, as in "123|abc".
  const std::string appToken = config_.appId + "|" + config_.clientToken;
  const std::vector<std::string> secrets{config_.clientToken};
  // `stop` ends all the workers of the client, `over` just this attempt.
  auto ended = [&] { return stop.load(std::memory_order_acquire) || attempt->over.load(std::memory_order_acquire); };
  auto fail = [&](std::string error) {
    // After a cancel the player has an answer coming already, so a late error is dropped.
    if (ended()) return;
    attempt->poster.Post([attempt, error = Redact(std::move(error), secrets)] {
      social::LoginResult result;
      result.error = error;
      Finish(attempt, result, std::nullopt);
    });
  };
  // The dialog is looked up when the job runs on the main thread, and the job does nothing if it
  // has gone by then.
  auto show = [&](std::function<void(DeviceLoginDialog&)> fn) {
    attempt->poster.Post([attempt, fn = std::move(fn)] {
      if (auto* d = attempt->dialog.get()) fn(*d);
    });
  };

  HttpRequest ask;
  ask.method = "POST";
  ask.url = config_.deviceLoginUrl;
  ask.headers = {"Content-Type: application/x-www-form-urlencoded"};
  ask.body = FormBody({{"access_token", appToken}, {"scope", scope}});
  // Only `stop` reaches the request itself; a cancel made meanwhile is noticed at the next
  // ended().
  HttpResponse reply = PerformHttp(ask, config_.limits, &stop);
  if (!reply.ok()) return fail(DescribeFailure("Could not get a login code", reply));
  DeviceCode code;
  try {
    code = ReadDeviceCode(reply.body);
  } catch (const OnlineDataError& e) {
    return fail(std::string("Could not get a login code: ") + e.what());
  }
  // Counted on the steady clock from the arrival of the reply, so changes to the system's time do
  // not move it.
  const auto deadline = Clock::now() + code.expiresIn;
  // The longer of the two wins: with a minimum of 1000 ms, a server asking for 5 s gets 5 s and
  // one asking for 0 gets 1 s.
  std::chrono::milliseconds interval = std::max<std::chrono::milliseconds>(options_.minPollInterval, code.interval);
  show([userCode = code.userCode, uri = code.verificationUri](DeviceLoginDialog& d) { d.ShowCode(userCode, uri); });

  int failures = 0;
  while (true) {
    // Slept in steps of 10 ms, so that a cancel or shutdown does not have to wait out the whole
    // interval. The wait also comes before the first poll.
    for (auto until = Clock::now() + interval; Clock::now() < until;) {
      if (ended()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended()) return;
    if (Clock::now() >= deadline) return fail("The login code expired");
    HttpRequest poll;
    poll.method = "POST";
    poll.url = config_.deviceStatusUrl;
    poll.headers = {"Content-Type: application/x-www-form-urlencoded"};
    poll.body = FormBody({{"access_token", appToken}, {"code", code.code}});
    HttpResponse status = PerformHttp(poll, config_.limits, &stop);
    std::optional<DevicePoll> answer;
    // Replies below 500 are all read, 4xx included, since their body can carry one of the states
    // below. A body that cannot be read leaves `answer` empty and counts as a failed poll.
    if (status.error.empty() && status.status < 500) {
      try {
        answer = ReadDevicePoll(status.body);
      } catch (const OnlineDataError&) {
      }
    }
    if (!answer) {
      // The network may be back by the next poll.
      if (++failures >= options_.maxFailedPolls) return fail(DescribeFailure("The login stopped", status));
      continue;
    }
    failures = 0;
    switch (answer->state) {
      case DevicePoll::State::Pending: continue;
      // The longer interval stays for the rest of the login: 5 s becomes 10 s, and 15 s if asked
      // again. The deadline does not move with it. Here `continue` goes on with the outer loop.
      case DevicePoll::State::SlowDown: interval += std::chrono::seconds(5); continue;
      case DevicePoll::State::Expired: return fail("The login code expired");
      case DevicePoll::State::Refused:
        return fail("The login was refused" + (answer->message.empty() ? std::string() : ": " + answer->message));
      // Leaves the switch only. What follows always returns, so the loop does not poll again once
      // it has a token.
      case DevicePoll::State::Token: break;
    }
    const std::string accessToken = answer->accessToken;
    // Who logged in: the profile, with the token in a header rather than the address.
    HttpRequest me;
    me.url = config_.meUrl + "?fields=id";
    me.headers = {"Authorization: Bearer " + accessToken};
    HttpResponse profile = PerformHttp(me, config_.limits, &stop);
    // Stays empty when the request fails or its body cannot be read, and both end in the same
    // error below.
    std::string userId;
    try {
      if (profile.ok()) userId = ReadProfileId(profile.body);
    } catch (const OnlineDataError&) {
    }
    // The new token is not among `secrets`, so it is removed here; fail then removes the client
    // token.
    if (userId.empty()) return fail(Redact(DescribeFailure("Could not read the profile after the login", profile), {accessToken}));
    // A cancel during the profile request discards the token instead of storing it.
    if (ended()) return;
    attempt->poster.Post([attempt, token = social::AccessToken{accessToken, userId}] {
      social::LoginResult result;
      // Callers see the user's id only; the token itself is fetched through CurrentAccessToken.
      result.rawResult = json{{"user_id", token.userId}}.dump();
      Finish(attempt, result, token);
    });
    return;
  }
}

void DeviceLoginSocial::ShareLink(std::string contentUrl, std::string, std::string, std::optional<std::string>,
                                  std::function<void(social::ShareResult)> callback) {
  auto* world = engine::World::CurrentOrNull();
  if (!world) return;
  social::ShareResult result;
  // A "mailto:" address passes the openable check but is no web page, so it is refused by its
  // prefix.
  if (!engine::Application::IsOpenableUrl(contentUrl) || contentUrl.rfind("mailto:", 0) == 0) {
    result.error = "Only web addresses can be shared";
  } else if (!world->application().OpenURL("https://www.facebook.com/sharer/sharer.php?u=" + Escape(contentUrl))) {
    result.error = "The share page could not be opened";
  } else {
    // The browser does not tell whether the player posted.
    result.rawResult = R"({"opened":true})";
  }
  if (callback) world->mainThread().Post([callback = std::move(callback), result] { callback(result); });
}

void DeviceLoginSocial::AppRequestFriendFinder(
    std::function<void(std::optional<social::FriendFinderResult>)> callback) {
  auto* world = engine::World::CurrentOrNull();
  if (!world || !callback) return;
  social::FriendFinderResult result;
  result.error = "The friend finder is not available with the device login";
  world->mainThread().Post([callback = std::move(callback), result] { callback(result); });
}

}  // namespace services::online
