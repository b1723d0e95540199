/*
 * Chooses which review service the game gets: the factory installed in the locator, or the
 * embedded one when there is none or it yields null. It also names the error codes.
 */
#include "services/review_flow.h"

#include <utility>

#include "engine/services.h"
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
  // Reached by a value outside the enumerators, such as one cast from an integer.
  return "Unknown";
}

std::shared_ptr<ReviewService> CreateReviewService() {
  // Called outside the slot's lock: a factory may reach other services.
  if (auto make = engine::Locator<ReviewServiceFactory>::Value(); make && *make)
    if (auto service = (*make)()) return service;
  return std::make_shared<EmbeddedReviewService>();
}

void SetReviewServiceFactory(ReviewServiceFactory factory) {
  // An empty function is stored as a null pointer, which CreateReviewService reads as no factory
  // installed.
  engine::Locator<ReviewServiceFactory>::Reset(
      factory ? std::make_shared<ReviewServiceFactory>(std::move(factory)) : nullptr);
}

}  // namespace services
