// The store rating flow's outcomes and the enjoy question's panels.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/channel.h"
#include "engine/graphics.h"
#include "engine/world.h"
#include "kelvash/rating/feedback_helper.h"
#include "kelvash/rating/store_rating_manager.h"
#include "kelvash/serialization/data_serializer.h"
#include "kelvash/serialization/save_manager.h"
#include "services/analytics.h"
#include "services/testing/recording_analytics.h"
#include "services/testing/scripted_review.h"
#include "support/failing_saves.h"
#include "support/menu_stub.h"
#include "support/play_fixture.h"

namespace {

using kelvash::rating::StoreRatingManager;
using services::RecordedEvent;
using services::ReviewErrorCode;

// Holds a scripted review service and a recording analytics service, both shared with the code
// under test, so a test sets the answers beforehand and reads the calls afterwards.
class RatingTest : public ::testing::Test {
 protected:
  // The services are installed before the scene loads, so they are in place when the manager is
  // created. Loading "Game" runs the registered function, which also fills in the manager pointer.
  void SetUp() override {
    services::SetAnalytics(analytics);
    // Hands out the same object each time, so errors and holds set on review reach whatever the
    // manager obtains.
    services::SetReviewServiceFactory([this] { return review; });
    world.RegisterScene("Game", [this](engine::World& w) {
      manager = w.CreateObject("StoreRatingManager")->AddComponent<StoreRatingManager>([this](StoreRatingManager& m) {
        m.ratedEvent = ratedEvent;
      });
    });
    world.LoadSceneNow("Game");
    ratedEvent->Register([this](bool value) { rated.push_back(value); });
  }
  // Both services are global, and the factory captures this fixture; left installed, it would
  // point at a destroyed object in the next test.
  void TearDown() override {
    services::SetReviewServiceFactory({});
    services::SetAnalytics(nullptr);
  }
  void Frames(int n) { world.RunFrames(n, 1.0f / 60); }

  engine::World world;
  std::shared_ptr<services::RecordingAnalytics> analytics = std::make_shared<services::RecordingAnalytics>();
  std::shared_ptr<services::ScriptedReviewService> review = std::make_shared<services::ScriptedReviewService>();
  std::shared_ptr<engine::BoolEventChannel> ratedEvent = std::make_shared<engine::BoolEventChannel>();
  std::vector<bool> rated;
  StoreRatingManager* manager = nullptr;
};

// One scripted run: the answers to the request and the launch, then the events, launch count and
// rated values expected from them.
struct FlowCase {
  const char* name;
  ReviewErrorCode requestError;
  ReviewErrorCode launchError;
  std::vector<RecordedEvent> events;
  size_t launches;
  std::vector<bool> rated;
};

class ReviewFlowOutcome : public RatingTest, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(ReviewFlowOutcome, SendsOneEventPerRunAndRaisesRatedOnlyOnSuccess) {
  const auto& c = GetParam();
  review->requestError = c.requestError;
  review->launchError = c.launchError;
  manager->OpenStoreRating();
  // The flow moves on only as frames run, so a few are needed for both answers to be picked up.
  Frames(3);
  EXPECT_EQ(analytics->Events(), c.events);
  EXPECT_EQ(review->requests, 1);
  // Stops the test on a mismatch, because the first launch is indexed below.
  ASSERT_EQ(review->launched.size(), c.launches);
  if (c.launches) {
    EXPECT_EQ(review->launched[0].serial, review->issued.at(0).serial) << "the ticket the request gave";
  }
  EXPECT_EQ(rated, c.rated);
}

// A failed request ends the run before the launch: "RequestRefused" also scripts a launch error,
// yet expects no launch and only rate_error_1. Failures in the second step give rate_error_2 and
// count one launch, because the launch was attempted.
INSTANTIATE_TEST_SUITE_P(
    Paths, ReviewFlowOutcome,
    ::testing::Values(
        FlowCase{"Success", ReviewErrorCode::NoError, ReviewErrorCode::NoError, {{"rate_raised", {}}}, 1, {true}},
        FlowCase{"NoStore",
                 ReviewErrorCode::StoreUnavailable,
                 ReviewErrorCode::NoError,
                 {{"rate_error_1", {{"message", std::string("StoreUnavailable")}}}},
                 0,
                 {}},
        FlowCase{"RequestRefused",
                 ReviewErrorCode::InvalidRequest,
                 ReviewErrorCode::DialogFailed,
                 {{"rate_error_1", {{"message", std::string("InvalidRequest")}}}},
                 0,
                 {}},
        FlowCase{"LaunchFails",
                 ReviewErrorCode::NoError,
                 ReviewErrorCode::DialogFailed,
                 {{"rate_error_2", {{"message", std::string("DialogFailed")}}}},
                 1,
                 {}},
        FlowCase{"TicketRefused",
                 ReviewErrorCode::NoError,
                 ReviewErrorCode::InvalidTicket,
                 {{"rate_error_2", {{"message", std::string("InvalidTicket")}}}},
                 1,
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RatingTest, TheFlowReturnsAtOnceAndWaitsFrameByFrameForEachAnswer) {
  // With hold set, answers wait for Release, which makes the steps between them visible.
  review->hold = true;
  manager->OpenStoreRating();
  EXPECT_EQ(review->requests, 1);
  Frames(10);
  EXPECT_TRUE(review->launched.empty()) << "no launch before the request answers";
  // Answers the request only. The launch that follows in the next frame is held in turn and needs
  // a Release of its own.
  review->Release();
  Frames(1);
  ASSERT_EQ(review->launched.size(), 1u);
  Frames(10);
  EXPECT_TRUE(analytics->Events().empty());
  review->Release();
  Frames(1);
  EXPECT_EQ(analytics->EventNames(), std::vector<std::string>{"rate_raised"});
  EXPECT_EQ(rated, std::vector<bool>{true});
}

// Both runs are in flight together, so one Release answers both requests and the next answers both
// launches. Differing serials show that neither run reused the other's ticket.
TEST_F(RatingTest, TwoRunsAtOnceEachRequestAndLaunchTheirOwnFlow) {
  review->hold = true;
  manager->OpenStoreRating();
  manager->OpenStoreRating();
  review->Release();
  Frames(1);
  review->Release();
  Frames(1);
  EXPECT_EQ(review->requests, 2);
  ASSERT_EQ(review->launched.size(), 2u);
  EXPECT_NE(review->launched[0].serial, review->launched[1].serial);
  EXPECT_EQ(analytics->EventNames(), (std::vector<std::string>{"rate_raised", "rate_raised"}));
}

TEST_F(RatingTest, TheManagerSurvivesSceneChanges) {
  test::RegisterMenuStub(world);
  world.LoadSceneNow("MainMenu");
  // The pointer was taken in "Game"; finding the same instance after "MainMenu" replaced that
  // scene means the manager was carried over, and the flow below runs from there.
  EXPECT_EQ(StoreRatingManager::Instance(), manager);
  manager->OpenStoreRating();
  Frames(2);
  EXPECT_EQ(rated, std::vector<bool>{true});
}

// ---- the enjoy question ----------------------------------------------------

class FeedbackTest : public test::PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    services::SetAnalytics(analytics);
  }
  void TearDown() override { services::SetAnalytics(nullptr); }
  // Starts the game with the saved answer, then the panels' scene.
  void Start(bool interacted, bool enjoyed) {
    // The save has to be on disk before StartUp so that the game starts with this answer.
    kelvash::serialization::SaveData s;
    s.rateData->interacted = interacted;
    s.rateData->enjoyed = enjoyed;
    WriteSave(s);
    StartUp();
    // The function runs again on every load of "Game", so the panel references and helper always
    // belong to the latest scene.
    world.RegisterScene("Game", [this](engine::World& w) {
      auto panel = [&](const char* name) {
        auto* o = w.CreateObject(name);
        return engine::Ref<engine::GameObject>(o->shared_from_this());
      };
      question = panel("Question");
      feedback = panel("Feedback");
      thanks = panel("Thanks");
      helper = w.CreateObject("Feedback")->AddComponent<FeedbackHelper>([this](FeedbackHelper& f) {
        f.feedbackDoneEvent = done;
        f.questionPanel = question;
        f.feedbackPanel = feedback;
        f.thanksPanel = thanks;
      });
    });
    world.LoadSceneNow("Game");
    Frames(1);
    // Drops whatever starting up recorded, leaving only the events a test causes itself.
    analytics->Clear();
  }
  // Joins the names of the active panels with "+", so two at once would read "Question+Thanks" and
  // fail a comparison with a single name. With none active the result is empty.
  std::string Shown() const {
    std::string shown;
    for (auto* p : {question.get(), feedback.get(), thanks.get()})
      if (p->activeSelf()) shown += (shown.empty() ? "" : "+") + p->name();
    return shown;
  }

  std::shared_ptr<services::RecordingAnalytics> analytics = std::make_shared<services::RecordingAnalytics>();
  std::shared_ptr<engine::BoolEventChannel> done = std::make_shared<engine::BoolEventChannel>();
  engine::Ref<engine::GameObject> question, feedback, thanks;
  FeedbackHelper* helper = nullptr;
};

// The saved flags and the one panel they lead to; enjoyed counts only once interacted is set.
struct StartCase {
  const char* name;
  bool interacted, enjoyed;
  const char* shown;
};

class FeedbackPanelsAtStart : public FeedbackTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(FeedbackPanelsAtStart, ShowTheSavedAnswer) {
  Start(GetParam().interacted, GetParam().enjoyed);
  EXPECT_EQ(Shown(), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Saved, FeedbackPanelsAtStart,
                         ::testing::Values(StartCase{"NotAsked", false, false, "Question"},
                                           StartCase{"NotAskedButEnjoyedSet", false, true, "Question"},
                                           StartCase{"AnsweredNo", true, false, "Feedback"},
                                           StartCase{"AnsweredYes", true, true, "Thanks"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The answer given, with the event and panel it must lead to.
struct AnswerCase {
  const char* name;
  bool enjoyed;
  const char* event;
  const char* shown;
  bool saveFails = false;  // the disk is full: the answer stays in memory only
};

class FeedbackAnswer : public FeedbackTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(FeedbackAnswer, IsSavedWithTheEventSentOnceAndItsPanelShown) {
  const auto& c = GetParam();
  // Saves the opposite of the coming answer, so the value read back from disk tells whether the
  // answer was written.
  Start(false, !c.enjoyed);
  int savedEvents = 0;
  auto* saves = kelvash::serialization::SaveManager::Instance();
  auto counting = saves->OnGameSaved.Connect([&](std::shared_ptr<kelvash::serialization::SaveData>) { ++savedEvents; });
  std::vector<bool> doneValues;
  done->Register([&](bool v) { doneValues.push_back(v); });

  // Only errors logged while answering should be counted below.
  log.Clear();
  {
    // The failure lasts until this block ends, so it covers SetEnjoyed and not the later load from
    // disk or the scene change.
    std::optional<test::FailingSaves> fullDisk;
    if (c.saveFails) fullDisk.emplace();
    helper->SetEnjoyed(c.enjoyed);
  }
  EXPECT_EQ(Shown(), c.shown);
  EXPECT_EQ(analytics->EventNames(), std::vector<std::string>{c.event});
  EXPECT_EQ(savedEvents, c.saveFails ? 0 : 1) << "saved with the event, so the cloud copy follows";
  // Raised with true for either answer, and also when saving failed: it reports that the question
  // was answered, not what was said.
  EXPECT_EQ(doneValues, std::vector<bool>{true});
  EXPECT_EQ(test::SaveErrorLines(log), c.saveFails ? 1u : 0u) << "a failed save is logged once";
  // Read with a separate serializer to see the file itself, not the manager's copy in memory.
  auto onDisk = kelvash::serialization::DataSerializer().Load(saves->GetSavePath(false));
  EXPECT_EQ(onDisk->rateData->interacted, !c.saveFails);
  // For "YesWhoseSaveFails" the file keeps the false written by Start, while "Yes" turns it to
  // true.
  EXPECT_EQ(onDisk->rateData->enjoyed, c.saveFails ? !c.enjoyed : c.enjoyed);
  EXPECT_FALSE(onDisk->rateData->rated);
  // The handler refers to a counter local to this test, so it is detached before that goes away.
  counting.Disconnect();

  // The next visit shows the answer, not the question.
  world.LoadSceneNow("Game");
  // After a failed save the file still says the question was not asked, so the panel shown here
  // can come only from the answer kept in memory.
  Frames(1);
  EXPECT_EQ(Shown(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Answers, FeedbackAnswer,
                         ::testing::Values(AnswerCase{"Yes", true, "enjoyed_yes", "Thanks"},
                                           AnswerCase{"No", false, "enjoyed_no", "Feedback"},
                                           // The panels move on all the same.
                                           AnswerCase{"YesWhoseSaveFails", true, "enjoyed_yes", "Thanks", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
