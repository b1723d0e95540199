#pragma once
// The store's in-app review flow: ask for a review ticket, then launch the
// store's dialog with it. Both steps complete later, on the main thread, with
// a result or an error code. A ticket serves one launch.
//
// The game creates its review manager through CreateReviewService(); the
// program (or a test) installs what that creates with SetReviewServiceFactory.
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace services {

enum class ReviewErrorCode {
  NoError = 0,
  StoreUnavailable,  // no store on this device, or it cannot be reached
  InvalidRequest,    // the store refused the request
  InvalidTicket,     // a ticket that was never issued or was already used
  DialogFailed,      // the dialog could not be shown or was torn down
};

// "NoError", "StoreUnavailable", ...: the text analytics events carry.
std::string_view ReviewErrorName(ReviewErrorCode code);

// What a request hands back and a launch takes. Opaque to the game.
struct ReviewTicket {
  std::uint64_t serial = 0;
};

// A launch has no result besides its error code.
struct ReviewLaunched {};

// One request or launch in flight. Copies share the same operation; the
// service completes it, the game polls IsDone() (routines may await it).
template <class Result>
class ReviewOperation {
 public:
  ReviewOperation() : state_(std::make_shared<State>()) {}

  bool IsDone() const { return state_->done; }
  ReviewErrorCode Error() const { return state_->error; }
  // Meaningful once done with NoError.
  const Result& GetResult() const { return state_->result; }

  // The service's side. The first completion counts; later ones are ignored.
  void Complete(Result result) {
    if (state_->done) return;
    state_->result = std::move(result);
    state_->done = true;
  }
  void Fail(ReviewErrorCode error) {
    if (state_->done) return;
    state_->error = error == ReviewErrorCode::NoError ? ReviewErrorCode::InvalidRequest : error;
    state_->done = true;
  }

 private:
  struct State {
    bool done = false;
    ReviewErrorCode error = ReviewErrorCode::NoError;
    Result result{};
  };
  std::shared_ptr<State> state_;
};

using ReviewRequestOperation = ReviewOperation<ReviewTicket>;
using ReviewLaunchOperation = ReviewOperation<ReviewLaunched>;

class ReviewService {
 public:
  virtual ~ReviewService() = default;
  virtual ReviewRequestOperation RequestReviewFlow() = 0;
  virtual ReviewLaunchOperation LaunchReviewFlow(const ReviewTicket& ticket) = 0;
};

// Makes a review manager; the installed one sits in
// engine::Locator<ReviewServiceFactory>.
using ReviewServiceFactory = std::function<std::shared_ptr<ReviewService>()>;

// A new review manager from the installed factory; without one, the
// embedded dialog (services/embedded_review.h).
std::shared_ptr<ReviewService> CreateReviewService();
// Installs the factory (empty: back to the embedded dialog).
void SetReviewServiceFactory(ReviewServiceFactory factory);

}  // namespace services
