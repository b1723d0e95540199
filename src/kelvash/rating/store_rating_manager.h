#pragma once
// Runs the store's in-app review flow when the end of a level asks for it,
// and reports how it went to analytics and to `ratedEvent`.
#include <memory>
#include <optional>
#include <string_view>

#include "engine/channel.h"
#include "engine/routine.h"
#include "kelvash/core/singleton.h"
#include "services/review_flow.h"

namespace kelvash::rating {

class StoreRatingManager : public core::Singleton<StoreRatingManager> {
 public:
  static constexpr std::string_view kTypeName = "kelvash.rating.StoreRatingManager";

  // Authored: raised with true when the store's dialog ran to its end.
  std::shared_ptr<engine::BoolEventChannel> ratedEvent;

  void Awake() override;
  // Starts one run of the flow and returns at once.
  void OpenStoreRating();

 private:
  engine::Routine ReviewFlow();

  std::shared_ptr<services::ReviewService> _reviewManager;
  // The ticket between request and launch.
  std::optional<services::ReviewTicket> _playReviewInfo;
};

}  // namespace kelvash::rating
