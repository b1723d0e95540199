/*
 * Runs the review flow as a coroutine with two waits, one for a ticket and one for the dialog
 * launched with it. A failure in either step logs its own analytics event with the error's name
 * and ends the run without raising ratedEvent. The object survives scene loads, so a run can
 * outlast the scene that asked for it.
 */
#include "kelvash/rating/store_rating_manager.h"

#include <string>

#include "engine/world.h"
#include "kelvash/firebase/analytics_manager.h"

namespace kelvash::rating {

namespace {
void LogEvent(const std::string& name, const std::string* message = nullptr) {
  auto* analytics = firebase::AnalyticsManager::Instance();
  if (!analytics) return;
  if (message)
    analytics->LogEvent(name, "message", *message);
  else
    analytics->LogEvent(name);
}
}  // namespace

void StoreRatingManager::Awake() {
  world().DontDestroyOnLoad(gameObject());
  _reviewManager = services::CreateReviewService();
}

void StoreRatingManager::OpenStoreRating() { StartCoroutine(ReviewFlow()); }

engine::Routine StoreRatingManager::ReviewFlow() {
  if (!_reviewManager) _reviewManager = services::CreateReviewService();
  // This run keeps its service even if the manager's is replaced meanwhile.
  auto review = _reviewManager;
  auto request = review->RequestReviewFlow();
  while (!request.IsDone()) co_await engine::NextFrame{};
  if (request.Error() != services::ReviewErrorCode::NoError) {
    const std::string name(services::ReviewErrorName(request.Error()));
    LogEvent("rate_error_1", &name);
    co_return;
  }
  _playReviewInfo = request.GetResult();
  auto launch = review->LaunchReviewFlow(*_playReviewInfo);
  while (!launch.IsDone()) co_await engine::NextFrame{};
  // Cleared before the error check, so success and failure alike leave no ticket behind; the next
  // run requests its own.
  _playReviewInfo.reset();
  if (launch.Error() != services::ReviewErrorCode::NoError) {
    const std::string name(services::ReviewErrorName(launch.Error()));
    LogEvent("rate_error_2", &name);
    co_return;
  }
  // NoError tells that the flow ended, not whether the player wrote a review.
  LogEvent("rate_raised");
  if (ratedEvent) ratedEvent->Raise(true);
}

}  // namespace kelvash::rating
