/*
 * Answers the request and launch steps with the scripted error codes, finishing each operation
 * before it is returned or keeping it until Release(). The codes are read on finishing, so held
 * operations follow those set at release.
 */
#include "services/testing/scripted_review.h"

namespace services {

ReviewRequestOperation ScriptedReviewService::RequestReviewFlow() {
  ++requests;
  ReviewRequestOperation op;
  if (hold)
    heldRequests_.push_back(op);
  else
    Finish(op);
  return op;
}

ReviewLaunchOperation ScriptedReviewService::LaunchReviewFlow(const ReviewTicket& ticket) {
  launched.push_back(ticket);
  ReviewLaunchOperation op;
  if (hold)
    heldLaunches_.push_back(op);
  else
    Finish(op);
  return op;
}

void ScriptedReviewService::Release() {
  auto requestsHeld = std::move(heldRequests_);
  auto launchesHeld = std::move(heldLaunches_);
  heldRequests_.clear();
  heldLaunches_.clear();
  // Requests finish before launches, each group in its own order.
  for (auto& op : requestsHeld) Finish(op);
  for (auto& op : launchesHeld) Finish(op);
}

void ScriptedReviewService::Finish(ReviewRequestOperation op) {
  if (requestError != ReviewErrorCode::NoError) {
    op.Fail(requestError);
    return;
  }
  // Only successes use a serial: success, failure, success gives tickets 1 and 2.
  ReviewTicket ticket{nextSerial_++};
  issued.push_back(ticket);
  op.Complete(ticket);
}

void ScriptedReviewService::Finish(ReviewLaunchOperation op) {
  if (launchError != ReviewErrorCode::NoError)
    op.Fail(launchError);
  else
    op.Complete({});
}

}  // namespace services
