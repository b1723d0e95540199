#include "services/embedded_review.h"

#include <string>

#include "engine/graphics.h"
#include "engine/main_thread.h"
#include "engine/ui_builder.h"
#include "engine/world.h"

namespace services {

namespace {

constexpr engine::Color kDim{0, 0, 0, 0.6f};
constexpr engine::Color kCard{0.96f, 0.96f, 0.98f, 1};
constexpr engine::Color kInk{0.14f, 0.15f, 0.25f, 1};
constexpr engine::Color kAccent{0.10f, 0.45f, 0.85f, 1};
constexpr engine::Color kWhite{1, 1, 1, 1};

using engine::ui::CenterRect;

engine::Text* Words(engine::GameObject* o, const std::string& text, float size, engine::Color color, bool bold) {
  return engine::ui::AddText(o, text, size, color, bold, false);
}

engine::Ref<RateDialog> OpenDialog(engine::World& w) {
  // The dim covers the window, so taps do not reach the game behind.
  auto* root = engine::ui::DialogRoot(w, EmbeddedReviewService::kDialogName, kDim);
  auto* dialog = root->AddComponent<RateDialog>();

  auto* card = CenterRect(w, "RateDialogCard", root, 0, 0, 560, 380);
  card->AddComponent<engine::Image>([](engine::Image& i) { i.color = kCard; });
  Words(CenterRect(w, "RateDialogTitle", card, 0, 120, 500, 70), "Rate this game", 44, kInk, true);
  Words(CenterRect(w, "RateDialogBody", card, 0, 30, 500, 90), "Enjoying it? Tell other players what you think.", 28,
        kInk, false);
  auto button = [&](const std::string& name, float x, const std::string& label, engine::Color tint,
                    engine::Color ink) {
    auto* b = CenterRect(w, name, card, x, -110, 220, 80);
    b->AddComponent<engine::Image>([&](engine::Image& i) { i.color = tint; });
    auto ref = dialog->RefTo<RateDialog>();
    b->AddComponent<engine::Button>()->onClick.Connect(*dialog, [ref] {
      if (auto* d = ref.get()) d->Close();
    });
    Words(CenterRect(w, "Label", b, 0, 0, 220, 80), label, 32, ink, true);
  };
  button("RateDialogLater", -125, "Not now", kWhite, kInk);
  button("RateDialogRate", 125, "Rate", kAccent, kWhite);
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
  launches.clear();
  world().Destroy(gameObject());
}

void RateDialog::OnDestroy() {
  // Torn down without an answer (the program ends).
  for (auto& op : launches) op.Fail(ReviewErrorCode::DialogFailed);
  launches.clear();
}

}  // namespace services
