#pragma once
// The login dialog of the on-device social network: a small card over the
// window, in the game's look and language (services/dialog_look.h), on a
// canvas of its own that survives scene changes, listing the local accounts
// of the shared folder to pick one, with a name field to make a new one
// (typing a name that exists picks that account).
//
// Objects, for the driver: "AccountDialog" (the root, dimming the window; it
// takes every tap beside the card), "AccountDialogTitle", "AccountDialogBody",
// "AccountDialogAccount_<i>" (i from 0, the first kMaxListed accounts, oldest
// first; the label shows the name), "AccountDialogName" (the typed name, or a
// grey hint while empty), "AccountDialogMessage" (that a name is needed or
// cannot be used, that the account could not be saved or the list could not
// be read; empty otherwise), "AccountDialogCreate", "AccountDialogCancel".
//
// While the dialog is open, typed text and the backspace key go to its name
// field, and the back key (Escape) cancels it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/graphics.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "services/local_account_folder.h"

namespace services::dialogs {
struct Look;
}

namespace services::local {

class AccountDialog : public engine::Component {
 public:
  static constexpr const char* kName = "AccountDialog";
  static constexpr int kMaxListed = 5;
  // The account chosen, or nothing when the player cancelled or the dialog
  // went away unanswered. Called on the main thread, once.
  using Answer = std::function<void(std::optional<LocalAccount>)>;

  std::shared_ptr<LocalAccountFolder> folder;
  std::vector<Answer> waiting;

  // The buttons' work, public for tests that press them directly.
  void Pick(int index);
  void Create();
  void Cancel();

  const std::string& typedName() const { return typed_; }
  const std::vector<LocalAccount>& listed() const { return listed_; }

  void Update() override;
  void OnDestroy() override;

 private:
  friend bool OpenAccountDialog(std::shared_ptr<LocalAccountFolder>, Answer);
  void Build();
  void ShowTyped();
  // Puts the message of `key` under the name field.
  void Tell(const char* key, const char* english);
  void Finish(std::optional<LocalAccount> account);

  std::shared_ptr<const dialogs::Look> look_;
  std::vector<LocalAccount> listed_;
  std::string typed_;
  engine::Ref<engine::Text> field_;
  engine::Ref<engine::Text> message_;
};

// Opens the dialog in the current world, or joins the one already open:
// `answer` waits with the others. False (and `answer` never called) without a
// current world.
bool OpenAccountDialog(std::shared_ptr<LocalAccountFolder> folder, AccountDialog::Answer answer);

}  // namespace services::local
