#pragma once
// Test double of the review flow: each step fails with the scripted error
// code or succeeds, at once or when the test releases it.
#include <cstdint>
#include <vector>

#include "services/review_flow.h"

namespace services {

class ScriptedReviewService final : public ReviewService {
 public:
  ReviewErrorCode requestError = ReviewErrorCode::NoError;
  ReviewErrorCode launchError = ReviewErrorCode::NoError;
  // Held operations complete only at Release(), as a store answering later.
  bool hold = false;

  ReviewRequestOperation RequestReviewFlow() override;
  ReviewLaunchOperation LaunchReviewFlow(const ReviewTicket& ticket) override;
  // Completes every held operation, in the order they were made.
  void Release();

  int requests = 0;
  std::vector<ReviewTicket> issued;    // tickets handed out
  std::vector<ReviewTicket> launched;  // tickets launched with

 private:
  void Finish(ReviewRequestOperation op);
  void Finish(ReviewLaunchOperation op);
  std::vector<ReviewRequestOperation> heldRequests_;
  std::vector<ReviewLaunchOperation> heldLaunches_;
  std::uint64_t nextSerial_ = 1;
};

}  // namespace services
