/*
 * Checks that a snapshot reports a frame as changed exactly when its visible content differs from
 * the last one taken. Each case builds a small scene, draws it into a fresh draw list, changes one
 * thing and draws again. Take both compares and remembers, so the order of the calls is part of
 * each test.
 */
#include "engine/frame_snapshot.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/graphics.h"
#include "engine/world.h"

namespace {

// A small interface: a picture and a label. Each case changes one thing a
// player could see, and the snapshot must notice it; an unchanged world must
// give an unchanged frame.
struct Scene {
  Scene() {
    auto* canvas = world_.CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    auto* picture = world_.CreateObject("Picture", canvas);
    picture->AddComponent<engine::RectTransform>([](engine::RectTransform& r) { r.sizeDelta = {200, 100}; });
    image_ = picture->AddComponent<engine::Image>([](engine::Image& i) {
      // Each scene makes its own sprite, so a case that edits it cannot affect the next one.
      i.sprite = std::make_shared<engine::Sprite>();
      i.sprite->address = "Assets/Texture/Levels/farm.svg";
    });
    auto* label = world_.CreateObject("Label", canvas);
    label_ = label->AddComponent<engine::Text>([](engine::Text& t) { t.text = "100"; });
    labelObject_ = label;
  }
  // Lays the world out anew on each call, so two frames of an unchanged scene are separate lists
  // that must compare equal by content.
  engine::DrawList Frame() {
    engine::DrawList frame;
    frame.Build(world_, {720, 1280});
    return frame;
  }

  engine::World world_;  // members are the fixture's handles, read by the cases
  engine::Image* image_ = nullptr;
  engine::Text* label_ = nullptr;
  engine::GameObject* labelObject_ = nullptr;
};

TEST(FrameSnapshot, OnlyAFrameThatShowsSomethingElseCountsAsChanged) {
  struct Case {
    const char* change;
    std::function<void(Scene&)> apply;
  };
  // Several cases edit the sprite in place and keep its pointer, so comparing sprite pointers
  // alone would miss them.
  const Case cases[] = {
      {"a label's text", [](Scene& t) { t.label_->text = "105"; }},
      {"a label made bold", [](Scene& t) { t.label_->bold = true; }},
      {"a label's alignment", [](Scene& t) { t.label_->alignment = engine::TextAlign::Left; }},
      {"a fade", [](Scene& t) { t.image_->color.a = 0.5f; }},
      {"a move", [](Scene& t) { t.labelObject_->transform.localPosition = {0.1f, 0, 0}; }},
      {"a downloaded picture in the same sprite",
       [](Scene& t) { t.image_->sprite->bytes = std::make_shared<const std::string>("png"); }},
      {"another picture address", [](Scene& t) { t.image_->sprite->address = "Assets/Texture/Levels/beach.svg"; }},
      {"another sprite", [](Scene& t) { t.image_->sprite = std::make_shared<engine::Sprite>(); }},
      {"an object hidden", [](Scene& t) { t.labelObject_->SetActive(false); }},
      {"nine-slice borders set on the same sprite", [](Scene& t) { t.image_->sprite->border = {8, 8, 8, 8}; }},
      {"the same sprite painted as a shape", [](Scene& t) { t.image_->sprite->shape = {{.roundness = 0.5f}}; }},
  };
  for (const Case& c : cases) {
    Scene scene;
    engine::FrameSnapshot shown;
    EXPECT_TRUE(shown.Take(scene.Frame())) << "the first frame is always drawn";
    // Without this, a snapshot that always answers true would pass the check after the change.
    EXPECT_FALSE(shown.Take(scene.Frame())) << "nothing changed before: " << c.change;
    c.apply(scene);
    EXPECT_TRUE(shown.Take(scene.Frame())) << c.change;
    // Shows that the changed frame replaced the old one as the reference.
    EXPECT_FALSE(shown.Take(scene.Frame())) << "nothing changed after: " << c.change;
  }
}

TEST(FrameSnapshot, AForgottenFrameIsDrawnAgain) {
  Scene scene;
  engine::FrameSnapshot shown;
  // Only stores the frame; the answer is of no interest here.
  shown.Take(scene.Frame());
  shown.Forget();  // the window was uncovered
  // The scene is the same as before, so only Forget can make this true. The next line shows that
  // it lasts for one frame.
  EXPECT_TRUE(shown.Take(scene.Frame()));
  EXPECT_FALSE(shown.Take(scene.Frame()));
}

}  // namespace
