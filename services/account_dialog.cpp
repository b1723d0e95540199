/*
 * Shows the local accounts and a name field, and hands the outcome to every caller waiting on the
 * dialog. OpenAccountDialog creates the component with its folder, runs Build and then queues the
 * answer; a later call while it is open only adds to the queue. Update edits the typed name, and
 * the buttons lead to Pick, Create or Cancel. Those close through Finish, which empties the queue
 * before destroying the object, so OnDestroy answers only callers that nobody has answered yet.
 */
#include "services/account_dialog.h"

#include <utility>

#include "engine/input.h"
#include "engine/log.h"
#include "engine/ui_builder.h"
#include "engine/world.h"
#include "services/dialog_look.h"

namespace services::local {
namespace {

constexpr const char* kNameHintKey = "account_name_hint";
constexpr const char* kNameHint = "Type a new name";

using engine::ui::CenterRect;

// Bytes of the last character of `text` (UTF-8).
size_t LastCharBytes(const std::string& text) {
  // Walks back over UTF-8 continuation bytes (10xxxxxx) to the byte that starts the character: 2
  // for "é", 0 for an empty text.
  size_t n = 0;
  for (auto it = text.rbegin(); it != text.rend(); ++it) {
    ++n;
    if ((static_cast<unsigned char>(*it) & 0xC0) != 0x80) break;
  }
  return n;
}

// Counts the bytes that start a character, so "é" is one though it takes two bytes.
size_t CharCount(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

}  // namespace

void AccountDialog::Build() {
  auto& w = world();
  // Kept in a member because ShowTyped needs the colours again after Build has returned.
  look_ = std::make_shared<dialogs::Look>(dialogs::CurrentLook());
  const auto& look = *look_;
  auto* root = gameObject();
  // Every button a finger's height (88 points), five accounts listed.
  auto* card = CenterRect(w, "AccountDialogCard", root, 0, 0, 600, 1000);
  dialogs::AddShape(card, look, look.card);
  dialogs::AddWords(CenterRect(w, "AccountDialogTitle", card, 0, 455, 540, 64), "login", dialogs::Say("login", "Log in"),
                    44, look.accent, true);
  dialogs::AddWords(CenterRect(w, "AccountDialogBody", card, 0, 375, 540, 80), "account_pick",
                    dialogs::Say("account_pick", "Pick your account or make a new one"), 28, look.text, false);

  // Remembered until message_ exists further down; Tell does nothing before that.
  bool unreadable = false;
  try {
    listed_ = folder ? folder->ListAccounts() : std::vector<LocalAccount>{};
  } catch (const AccountFolderError& e) {
    listed_.clear();
    engine::Log::Error(std::string("The local accounts could not be read: ") + e.what());
    unreadable = true;
  }
  if (listed_.size() > static_cast<size_t>(kMaxListed)) listed_.resize(kMaxListed);

  // The handlers hold this reference and test it at each press instead of capturing `this`.
  auto ref = RefTo<AccountDialog>();
  // `key` empty: a name, shown as typed.
  auto button = [&](engine::GameObject* parent, const std::string& name, float x, float y, float width,
                    const std::string& key, const std::string& label, engine::Color tint, engine::Color ink,
                    std::function<void()> press) {
    auto* b = CenterRect(w, name, parent, x, y, width, 88);
    dialogs::AddShape(b, look, tint);
    b->AddComponent<engine::Button>()->onClick.Connect(*this, std::move(press));
    dialogs::AddButtonLabel(w, b, width, 88, key, label, 30, ink);
  };
  for (size_t i = 0; i < listed_.size(); ++i) {
    const int index = static_cast<int>(i);
    // Rows are 96 apart and 88 high, leaving gaps of 8. The fifth is centred at -109 and ends at
    // -153, just above the name field's top edge at -161.
    button(card, "AccountDialogAccount_" + std::to_string(i), 0, 275 - 96.0f * static_cast<float>(i), 520, "",
           listed_[i].name, look.row, look.text, [ref, index] {
             if (auto* d = ref.get()) d->Pick(index);
           });
  }

  auto* field = CenterRect(w, "AccountDialogName", card, 0, -205, 520, 88);
  dialogs::AddShape(field, look, look.field);
  field_ = dialogs::AddWords(field, "", "", 30, look.fieldHint, false)->RefTo<engine::Text>();
  // Must follow the assignment of field_, or the hint would not be shown.
  ShowTyped();
  message_ = dialogs::AddWords(CenterRect(w, "AccountDialogMessage", card, 0, -280, 540, 52), "", "", 24, look.error,
                               false)
                 ->RefTo<engine::Text>();
  if (unreadable) Tell("accounts_unreadable", "The accounts could not be read");
  button(card, "AccountDialogCancel", -135, -400, 250, "cancel", dialogs::Say("cancel", "Cancel"), look.row, look.text,
         [ref] {
           if (auto* d = ref.get()) d->Cancel();
         });
  button(card, "AccountDialogCreate", 135, -400, 250, "login", dialogs::Say("login", "Log in"), look.accent,
         look.accentInk, [ref] {
           if (auto* d = ref.get()) d->Create();
         });
}

void AccountDialog::Tell(const char* key, const char* english) {
  if (auto* m = message_.get()) {
    m->key = key;
    m->text = dialogs::Say(key, english);
  }
}

void AccountDialog::ShowTyped() {
  if (auto* t = field_.get()) {
    t->key = typed_.empty() ? kNameHintKey : "";
    t->text = typed_.empty() ? dialogs::Say(kNameHintKey, kNameHint) : typed_;
    t->color = typed_.empty() ? look_->fieldHint : look_->accentInk;
  }
}

void AccountDialog::Update() {
  auto& input = world().input();
  // Escape on a desktop closes it, as the cancel button does.
  if (input.backKeyDown()) return Cancel();
  bool changed = false;
  if (input.GetKeyDown(engine::Key::Backspace) && !typed_.empty()) {
    // Removes a whole character, as cutting a single byte could leave broken UTF-8 behind.
    typed_.resize(typed_.size() - LastCharBytes(typed_));
    changed = true;
  }
  // Line breaks and tabs are not part of a name; the rest is checked on Create.
  for (size_t i = 0; i < input.inputString().size();) {
    const std::string& in = input.inputString();
    size_t len = 1;
    while (i + len < in.size() && (static_cast<unsigned char>(in[i + len]) & 0xC0) == 0x80) ++len;
    // One whole character, its lead byte and the continuation bytes after it, so the limit below
    // never splits one.
    const std::string ch = in.substr(i, len);
    i += len;
    if (ch == "\n" || ch == "\r" || ch == "\t") continue;
    // At the limit the rest of this frame's input is dropped. The limit is in characters, not
    // bytes.
    if (CharCount(typed_) >= LocalAccountFolder::kMaxNameChars) break;
    typed_ += ch;
    changed = true;
  }
  if (changed) {
    ShowTyped();
    // A message about the previous name no longer applies once the name changes.
    if (auto* m = message_.get()) m->text.clear();
  }
}

void AccountDialog::Pick(int index) {
  // The index comes from a button or straight from a test, so it is checked against the list as
  // cut to kMaxListed.
  if (index < 0 || static_cast<size_t>(index) >= listed_.size()) return;
  Finish(listed_[static_cast<size_t>(index)]);
}

void AccountDialog::Create() {
  // Without a folder nothing can be stored, so the callers get the same answer as for a cancel.
  if (!folder) return Finish(std::nullopt);
  // The player is told what to change in words of their language; the
  // folder's own reason (a path, a system error) goes to the log.
  try {
    // Called only for its exception: a refused name keeps the dialog open with a message, and the
    // callers go on waiting.
    CleanAccountName(typed_);
  } catch (const AccountFolderError&) {
    const bool blank = typed_.find_first_not_of(" \t") == std::string::npos;
    if (blank) return Tell("account_name_needed", "An account needs a name");
    return Tell("account_name_refused", "This name cannot be used");
  }
  try {
    Finish(folder->CreateOrFindAccount(typed_));
  } catch (const AccountFolderError& e) {
    engine::Log::Error(std::string("The local account could not be saved: ") + e.what());
    Tell("account_not_saved", "The account could not be saved");
  }
}

void AccountDialog::Cancel() { Finish(std::nullopt); }

void AccountDialog::Finish(std::optional<LocalAccount> account) {
  // Taken out first so that OnDestroy finds an empty queue and nobody is answered twice. The loop
  // below uses only locals, so an answer may open a new dialog without its own request landing in
  // this queue.
  auto answers = std::exchange(waiting, {});
  if (!IsDestroyed()) world().Destroy(gameObject());
  for (auto& answer : answers)
    if (answer) answer(account);
}

void AccountDialog::OnDestroy() {
  // Torn down without a choice (the program ends): a cancelled login.
  auto answers = std::exchange(waiting, {});
  for (auto& answer : answers)
    if (answer) answer(std::nullopt);
}

bool OpenAccountDialog(std::shared_ptr<LocalAccountFolder> folder, AccountDialog::Answer answer) {
  auto* world = engine::World::CurrentOrNull();
  if (!world) return false;
  // Joining keeps the open dialog's folder; the one passed in is not used. A dialog already marked
  // destroyed is passed over, because Finish has emptied its queue.
  for (auto* open : world->FindObjectsOfType<AccountDialog>())
    if (!open->IsDestroyed()) {
      open->waiting.push_back(std::move(answer));
      return true;
    }
  // The dim covers the window, so taps do not reach the game behind.
  auto* root = engine::ui::DialogRoot(*world, AccountDialog::kName, dialogs::CurrentLook().dim);
  // The folder is set here, before Build, which reads the account list from it.
  auto* dialog = root->AddComponent<AccountDialog>([&](AccountDialog& d) { d.folder = std::move(folder); });
  dialog->Build();
  dialog->waiting.push_back(std::move(answer));
  return true;
}

}  // namespace services::local
