// The review flow's embedded dialog and its names, on a real world.
#include "services/review_flow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/draw_list.h"
#include "engine/graphics.h"
#include "engine/input.h"
#include "engine/world.h"
#include "services/embedded_review.h"
#include "services/testing/scripted_review.h"
#include "support/menu_stub.h"

namespace {

using services::ReviewErrorCode;

// The list is kept by hand: a code added to the enum is not checked until it gets a line here.
TEST(ReviewErrorName, EveryCodeHasItsOwnName) {
  const std::vector<std::pair<ReviewErrorCode, std::string>> cases = {
      {ReviewErrorCode::NoError, "NoError"},
      {ReviewErrorCode::StoreUnavailable, "StoreUnavailable"},
      {ReviewErrorCode::InvalidRequest, "InvalidRequest"},
      {ReviewErrorCode::InvalidTicket, "InvalidTicket"},
      {ReviewErrorCode::DialogFailed, "DialogFailed"},
  };
  for (auto& [code, name] : cases) EXPECT_EQ(services::ReviewErrorName(code), name);
}

TEST(ReviewOperation, AFailureIsNeverReadAsSuccessAndTheFirstCompletionCounts) {
  services::ReviewRequestOperation op;
  EXPECT_FALSE(op.IsDone());
  // The operation has to swap NoError for some real code, since callers read NoError as success.
  op.Fail(ReviewErrorCode::NoError);  // a failure with no code is still a failure
  EXPECT_TRUE(op.IsDone());
  EXPECT_NE(op.Error(), ReviewErrorCode::NoError);
  // Comes after the failure and must be ignored: the error stays, and the result keeps serial 0
  // instead of 7.
  op.Complete({7});
  EXPECT_NE(op.Error(), ReviewErrorCode::NoError);
  EXPECT_EQ(op.GetResult().serial, 0u);
}

TEST(ReviewServiceFactory, MakesTheInstalledServiceElseTheEmbeddedDialog) {
  auto scripted = std::make_shared<services::ScriptedReviewService>();
  // The factory holds a copy of the pointer and hands out the same instance each time, so the
  // comparison below is one of identity.
  services::SetReviewServiceFactory([scripted] { return scripted; });
  EXPECT_EQ(services::CreateReviewService(), scripted);
  // An empty factory brings back the default. The setting outlives the test, so leaving the
  // scripted one in place would affect later tests in this process.
  services::SetReviewServiceFactory({});
  EXPECT_NE(std::dynamic_pointer_cast<services::EmbeddedReviewService>(services::CreateReviewService()), nullptr);
}

// A game scene with a full-window button, and the embedded service.
class EmbeddedReviewTest : public ::testing::Test {
 protected:
  // Both scenes are registered before the first is loaded. The scene-change test later loads
  // "MainMenu" from the stub.
  void SetUp() override {
    world.RegisterScene("Game", [](engine::World& w) {
      auto* canvas = w.CreateObject("Canvas");
      canvas->AddComponent<engine::Canvas>();
      auto* play = w.CreateObject("GameButton", canvas);
      play->AddComponent<engine::RectTransform>([](engine::RectTransform& r) {
        // Anchors from 0 to 1 with no extra size stretch the button over its whole parent, so any
        // point not covered by the dialog hits "GameButton".
        r.anchorMin = {0, 0};
        r.anchorMax = {1, 1};
        r.sizeDelta = {0, 0};
      });
      play->AddComponent<engine::Image>();
      play->AddComponent<engine::Button>();
    });
    test::RegisterMenuStub(world);
    world.LoadSceneNow("Game");
  }
  engine::GameObject* Find(const std::string& name) {
    engine::GameObject* found = nullptr;
    world.ForEachObject([&](engine::GameObject& o) {
      // Objects already marked as destroyed may still be visited, so they are passed over;
      // otherwise a closed dialog could be found again.
      if (o.name() == name && !o.IsDestroyed()) found = &o;
    });
    return found;
  }
  // What a tap at `screen` reaches, in a freshly drawn frame.
  std::string HitAt(engine::Vec2 screen) {
    engine::DrawList frame;
    frame.Build(world, world.input().screenSize());
    // The hit test works on the frame last shown to the input, so the new frame must be handed
    // over first, or the answer would describe an older screen.
    world.input().FrameShown(frame);
    auto* hit = world.input().HitTest(screen);
    return hit ? hit->name() : "";
  }
  // Gets a ticket the way the game does: ask, step one frame, read the result. The step also moves
  // on any dialog that is already open.
  services::ReviewTicket Ticket() {
    auto request = service.RequestReviewFlow();
    EXPECT_FALSE(request.IsDone()) << "the store answers on a later frame";
    world.Step(1.0f / 60);
    EXPECT_TRUE(request.IsDone());
    EXPECT_EQ(request.Error(), ReviewErrorCode::NoError);
    return request.GetResult();
  }

  // Declared before the service, so it is built first and destroyed last.
  engine::World world;
  services::EmbeddedReviewService service;
};

TEST_F(EmbeddedReviewTest, EitherButtonClosesTheDialogAndEndsTheLaunchWithoutError) {
  for (const char* button : {"RateDialogRate", "RateDialogLater"}) {
    SCOPED_TRACE(button);
    // The dialog is not looked for until a frame has passed, hence the step that follows.
    auto launch = service.LaunchReviewFlow(Ticket());
    world.Step(1.0f / 60);
    ASSERT_NE(Find("RateDialog"), nullptr);
    EXPECT_EQ(Find("RateDialogTitle")->GetComponent<engine::Text>()->text, "Rate us");
    EXPECT_FALSE(launch.IsDone()) << "the dialog waits for the player";
    // The dialog sits over the game: its buttons take their taps, and the
    // dim takes every tap beside the card.
    EXPECT_EQ(HitAt({360 + 140, 640 + 130}), "RateDialogRate");
    // The two points, (500, 770) and (220, 770), lie mirrored about x = 360: "Rate" on the right,
    // "Later" on the left.
    EXPECT_EQ(HitAt({360 - 140, 640 + 130}), "RateDialogLater");
    EXPECT_EQ(HitAt({20, 20}), "RateDialog");
    // The launch ends within the tap itself, while the dialog's objects are gone only after the
    // next step.
    Find(button)->GetComponent<engine::Button>()->OnTap();
    EXPECT_TRUE(launch.IsDone());
    EXPECT_EQ(launch.Error(), ReviewErrorCode::NoError);
    world.Step(1.0f / 60);
    EXPECT_EQ(Find("RateDialog"), nullptr);
    // With the dialog gone the same point reaches the game again, so no dim is left behind to
    // swallow taps.
    EXPECT_EQ(HitAt({20, 20}), "GameButton");
  }
}

// A ticket is used up by its launch, even while that launch is still open. Refused launches are
// done at once, without a frame passing.
TEST_F(EmbeddedReviewTest, ATicketServesOneLaunchAndAnUnknownOneNone) {
  auto ticket = Ticket();
  auto first = service.LaunchReviewFlow(ticket);
  auto again = service.LaunchReviewFlow(ticket);
  auto unknown = service.LaunchReviewFlow({999});
  EXPECT_FALSE(first.IsDone());
  EXPECT_TRUE(again.IsDone());
  EXPECT_EQ(again.Error(), ReviewErrorCode::InvalidTicket);
  EXPECT_TRUE(unknown.IsDone());
  EXPECT_EQ(unknown.Error(), ReviewErrorCode::InvalidTicket);
}

TEST_F(EmbeddedReviewTest, TheDialogOutlivesASceneChangeAndTwoLaunchesShareIt) {
  auto first = service.LaunchReviewFlow(Ticket());
  // Getting the second ticket steps the world, so the first launch is already under way when this
  // one joins it.
  auto second = service.LaunchReviewFlow(Ticket());
  world.LoadSceneNow("MainMenu");
  world.Step(1.0f / 60);
  int dialogs = 0;
  // Counts by name over all objects, as Find would hide a second dialog.
  world.ForEachObject([&](engine::GameObject& o) { dialogs += o.name() == "RateDialog" ? 1 : 0; });
  EXPECT_EQ(dialogs, 1);
  // One tap answers for both launches, as they share the dialog.
  Find("RateDialogLater")->GetComponent<engine::Button>()->OnTap();
  EXPECT_EQ(first.Error(), ReviewErrorCode::NoError);
  EXPECT_TRUE(second.IsDone());
  EXPECT_EQ(second.Error(), ReviewErrorCode::NoError);
}

TEST_F(EmbeddedReviewTest, ADialogTornDownWithoutAnAnswerFailsItsLaunch) {
  auto launch = service.LaunchReviewFlow(Ticket());
  world.Step(1.0f / 60);
  // Removes the dialog without a tap on either button. The launch must then end with an error, or
  // whoever waits for it would wait forever.
  world.Destroy(Find("RateDialog"));
  world.Step(1.0f / 60);
  ASSERT_TRUE(launch.IsDone());
  EXPECT_EQ(launch.Error(), ReviewErrorCode::DialogFailed);
}

}  // namespace
