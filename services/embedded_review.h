#pragma once
// The review flow on a desktop with no store: a request hands out a ticket on
// the next frame; a launch shows a small rating dialog over the window, in
// the game's look and language (services/dialog_look.h), on a canvas of its
// own that survives scene changes. Either button closes it and ends the
// launch without error: like the store's, the flow does not tell whether the
// player rated.
//
// Objects, for the driver: "RateDialog" (the root, dimming the window),
// "RateDialogTitle", "RateDialogBody", "RateDialogRate", "RateDialogLater".
#include <cstdint>
#include <set>
#include <vector>

#include "engine/object.h"
#include "services/review_flow.h"

namespace services {

class EmbeddedReviewService final : public ReviewService {
 public:
  static constexpr const char* kDialogName = "RateDialog";

  ReviewRequestOperation RequestReviewFlow() override;
  ReviewLaunchOperation LaunchReviewFlow(const ReviewTicket& ticket) override;

 private:
  std::set<std::uint64_t> unused_;  // tickets issued and not launched yet
  std::uint64_t nextSerial_ = 1;
};

// The dialog's own component: it ends the launches waiting on it.
class RateDialog : public engine::Component {
 public:
  std::vector<ReviewLaunchOperation> launches;
  void Close();
  void OnDestroy() override;
};

}  // namespace services
