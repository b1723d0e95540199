/*
 * Runs the two-step review flow with a dialog in place of a store. RequestReviewFlow issues a
 * numbered ticket and remembers it in unused_; LaunchReviewFlow uses that ticket up and adds its
 * operation to the launches of the dialog on screen, opening one if needed. The dialog ends those
 * operations, with success from Close or with an error from OnDestroy. The stored and the returned
 * operation are copies, so the flow relies on copies sharing one state.
 */
#include "services/embedded_review.h"

#include <string>

#include "engine/graphics.h"
#include "engine/main_thread.h"
#include "engine/ui_builder.h"
#include "engine/world.h"
#include "services/dialog_look.h"

namespace services {

namespace {

using engine::ui::CenterRect;

engine::Ref<RateDialog> OpenDialog(engine::World& w) {
  const auto look = dialogs::CurrentLook();
  // The dim covers the window, so taps do not reach the game behind.
  auto* root = engine::ui::DialogRoot(w, EmbeddedReviewService::kDialogName, look.dim);
  auto* dialog = root->AddComponent<RateDialog>();

  auto* card = CenterRect(w, "RateDialogCard", root, 0, 0, 600, 420);
  dialogs::AddShape(card, look, look.card);
  dialogs::AddWords(CenterRect(w, "RateDialogTitle", card, 0, 140, 540, 70), "rate_us",
                    dialogs::Say("rate_us", "Rate us"), 44, look.accent, true);
  dialogs::AddWords(CenterRect(w, "RateDialogBody", card, 0, 40, 540, 120), "rate_text",
                    dialogs::Say("rate_text", "If you like the game, please take a moment to rate it. Thank you!"),
                    30, look.text, false);
  // Builds one button of the pair; both get the same click handler, so only look and wording
  // differ. At x -140 and 140 with width 250 they span -265 to -15 and 15 to 265, which leaves a
  // gap of 30 on the 600 wide card.
  auto button = [&](const std::string& name, float x, const std::string& key, const std::string& label,
                    engine::Color tint, engine::Color ink) {
    auto* b = CenterRect(w, name, card, x, -130, 250, 88);
    dialogs::AddShape(b, look, tint);
    // The handler keeps a Ref and tests it on each click, so it does nothing once the dialog is
    // gone.
    auto ref = dialog->RefTo<RateDialog>();
    b->AddComponent<engine::Button>()->onClick.Connect(*dialog, [ref] {
      if (auto* d = ref.get()) d->Close();
    });
    dialogs::AddButtonLabel(w, b, 250, 88, key, label, 32, ink);
  };
  button("RateDialogLater", -140, "later", dialogs::Say("later", "Later"), look.row, look.text);
  button("RateDialogRate", 140, "rate_now", dialogs::Say("rate_now", "Rate now"), look.accent, look.accentInk);
  return dialog->RefTo<RateDialog>();
}

}  // namespace

ReviewRequestOperation EmbeddedReviewService::RequestReviewFlow() {
  ReviewRequestOperation op;
  auto* world = engine::World::CurrentOrNull();
  if (!world) {
    op.Fail(ReviewErrorCode::StoreUnavailable);
    return op;
  }
  const ReviewTicket ticket{nextSerial_++};
  unused_.insert(ticket.serial);
  // The answer comes back on a later frame, as the store's would.
  if (!world->mainThread().Post([op, ticket]() mutable { op.Complete(ticket); }))
    op.Fail(ReviewErrorCode::StoreUnavailable);
  return op;
}

ReviewLaunchOperation EmbeddedReviewService::LaunchReviewFlow(const ReviewTicket& ticket) {
  ReviewLaunchOperation op;
  // Erasing is both the check and the use: an unknown serial and one already launched give 0
  // alike. The ticket is spent even if the dialog then fails, so another try needs a new request.
  if (unused_.erase(ticket.serial) == 0) {
    op.Fail(ReviewErrorCode::InvalidTicket);
    return op;
  }
  auto* world = engine::World::CurrentOrNull();
  if (!world) {
    op.Fail(ReviewErrorCode::DialogFailed);
    return op;
  }
  // One dialog at a time: a second launch waits on the one already shown.
  RateDialog* dialog = nullptr;
  // A dialog already marked destroyed can still be found here; a launch added to it would miss
  // Close and end as DialogFailed.
  for (auto* open : world->FindObjectsOfType<RateDialog>())
    if (!open->IsDestroyed()) dialog = open;
  if (!dialog) dialog = OpenDialog(*world).get();
  if (!dialog) {
    op.Fail(ReviewErrorCode::DialogFailed);
    return op;
  }
  dialog->launches.push_back(op);
  return op;
}

void RateDialog::Close() {
  for (auto& op : launches) op.Complete({});
  // Emptied before Destroy, so that OnDestroy finds nothing left to fail.
  launches.clear();
  world().Destroy(gameObject());
}

void RateDialog::OnDestroy() {
  // Torn down without an answer (the program ends).
  for (auto& op : launches) op.Fail(ReviewErrorCode::DialogFailed);
  launches.clear();
}

}  // namespace services
