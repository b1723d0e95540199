#include "services/review_flow.h"

#include <mutex>
#include <utility>

#include "services/embedded_review.h"

namespace services {

std::string_view ReviewErrorName(ReviewErrorCode code) {
  switch (code) {
    case ReviewErrorCode::NoError: return "NoError";
    case ReviewErrorCode::StoreUnavailable: return "StoreUnavailable";
    case ReviewErrorCode::InvalidRequest: return "InvalidRequest";
    case ReviewErrorCode::InvalidTicket: return "InvalidTicket";
    case ReviewErrorCode::DialogFailed: return "DialogFailed";
  }
  return "Unknown";
}

namespace {
struct Factory {
  std::mutex mutex;
  std::function<std::shared_ptr<ReviewService>()> make;
};
Factory& TheFactory() {
  static Factory factory;
  return factory;
}
}  // namespace

std::shared_ptr<ReviewService> CreateReviewService() {
  std::function<std::shared_ptr<ReviewService>()> make;
  {
    std::lock_guard lock(TheFactory().mutex);
    make = TheFactory().make;
  }
  if (make)
    if (auto service = make()) return service;
  return std::make_shared<EmbeddedReviewService>();
}

void SetReviewServiceFactory(std::function<std::shared_ptr<ReviewService>()> factory) {
  std::lock_guard lock(TheFactory().mutex);
  TheFactory().make = std::move(factory);
}

}  // namespace services
