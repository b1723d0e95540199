/*
 * Checks that a draw list used again and again gives the same result as one built from nothing.
 * Stage holds a world and the settings of a build; building fills a list from them and Describe
 * turns it into text, so that two lists compare as strings. The main test builds the kept list
 * twice, makes one change, then compares its next build with that of a new list. The second test
 * takes one list through two worlds, a copy and an emptying.
 */
#include "engine/draw_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/graphics.h"
#include "engine/tween.h"
#include "engine/world.h"

namespace {

using engine::GameObject;
using engine::Vec2;
using engine::Vec3;

// Every field of every item and tap box, so two lists compare whole and a
// difference names its item.
std::string Describe(const engine::DrawList& list) {
  // Reads through the items' object and graphic pointers, so the world that was drawn must still
  // exist. Graphics are printed as addresses, so an equal-looking item with another graphic counts
  // as different. Floats get the stream's default six significant digits, and smaller differences
  // do not show.
  std::ostringstream out;
  out << "background " << list.background.r << ',' << list.background.g << ',' << list.background.b << " camera "
      << list.hasCamera << '\n';
  // An item without an object prints a dash. The cast to Text is made just for items whose kind is
  // Text, as graphic may point to another type in the rest.
  for (const auto& i : list.items)
    out << "item " << static_cast<int>(i.kind) << ' ' << (i.object ? i.object->name() : "-") << " g" << i.graphic
        << " s" << i.sprite << " pts " << i.spritePoints << " rect " << i.rect.x << ',' << i.rect.y << ',' << i.rect.w
        << ',' << i.rect.h << " m" << i.mirrored << " a" << i.angle << " c " << i.color.r << ',' << i.color.g << ','
        << i.color.b << ',' << i.color.a << " font " << i.fontPoints << 'x' << i.textScaleX << " ui" << i.interface
        << " ray" << i.raycastTarget
        << (i.kind == engine::DrawKind::Text ? " \"" + static_cast<const engine::Text*>(i.graphic)->text + '"' : "")
        << '\n';
  for (const auto& c : list.colliders)
    out << "box " << c.object->name() << ' ' << c.rect.x << ',' << c.rect.y << ',' << c.rect.w << ',' << c.rect.h
        << " order " << c.sortingOrder << '/' << c.order << '\n';
  return out.str();
}

// A world with something of every kind: a camera, a board of tappable cells
// with a turned one, a world text and a burst, a canvas with a nested panel
// (a kept-aspect picture and a label in it) and a second canvas drawn under
// it, and an object switched off.
struct Stage {
  Stage() {
    camera = world.CreateObject("Main Camera");
    camera->AddComponent<engine::Camera>([](engine::Camera& c) { c.orthographicSize = 5; });
    // The four cells and the picture share this one sprite. A change to the sprite itself
    // therefore alters no field of the objects that draw it, and a kept list has to notice it all
    // the same.
    tile = std::make_shared<engine::Sprite>(engine::Sprite{"tile", "tile.png", 100});
    other = std::make_shared<engine::Sprite>(engine::Sprite{"other", "other.png", 50});
    board = world.CreateObject("Board");
    board->transform.localPosition = {0.5f, -1, 0};
    for (int i = 0; i < 4; ++i) {
      auto* cell = world.CreateObject("Cell" + std::to_string(i), board);
      cell->transform.localPosition = {i * 1.1f, 0, 0};
      cell->AddComponent<engine::SpriteRenderer>([&](engine::SpriteRenderer& r) {
        r.sprite = tile;
        // The orders run 0, 1, 0, 1, so sorting by them puts cells 0 and 2 before 1 and 3, which
        // is not the order of creation.
        r.sortingOrder = i % 2;
      });
      cell->AddComponent<engine::TapCollider>();
      cells.push_back(cell);
    }
    // Turned about two axes, so the stage has a cell that is not square to the view even before a
    // case changes anything.
    cells[3]->transform.localEulerAngles = {0, 30, 10};
    plain = world.CreateObject("Plain", board)->AddComponent<engine::SpriteRenderer>();  // no picture: its own size
    label = world.CreateObject("World label", board);
    label->AddComponent<engine::Text>([](engine::Text& t) { t.text = "A"; });
    burst = world.CreateObject("Burst")->AddComponent<engine::ParticleBurst>();

    auto* canvasObject = world.CreateObject("Canvas");
    canvas = canvasObject->AddComponent<engine::Canvas>([](engine::Canvas& c) { c.sortingOrder = 2; });
    panel = world.CreateObject("Panel", canvasObject);
    panelRect = panel->AddComponent<engine::RectTransform>([](engine::RectTransform& r) {
      r.anchorMin = {0, 0.5f};
      r.anchorMax = {1, 0.5f};
      r.sizeDelta = {-40, 300};
    });
    panel->AddComponent<engine::Image>();
    picture = world.CreateObject("Picture", panel);
    picture->AddComponent<engine::RectTransform>([](engine::RectTransform& r) {
      r.anchorMin = r.anchorMax = {0, 1};
      r.pivot = {0, 1};
      r.anchoredPosition = {10, -10};
      r.sizeDelta = {200, 100};
    });
    image = picture->AddComponent<engine::Image>([&](engine::Image& i) {
      i.sprite = tile;
      // The tile is 88 by 88 pixels in a rectangle of 200 by 100, so the kept aspect makes a
      // visible difference and the case that turns it off has something to show.
      i.preserveAspect = true;
    });
    auto* textObject = world.CreateObject("Label", panel);  // no rectangle: fills the panel
    text = textObject->AddComponent<engine::Text>([](engine::Text& t) { t.text = "Hello"; });

    auto* underObject = world.CreateObject("Under");
    // Made after the first canvas but with the lower order, 1 against 2, so drawing in order of
    // creation would put it on top.
    under = underObject->AddComponent<engine::Canvas>([](engine::Canvas& c) { c.sortingOrder = 1; });
    auto* back = world.CreateObject("Back", underObject);
    back->AddComponent<engine::Image>();

    hidden = world.CreateObject("Hidden", board);
    hidden->AddComponent<engine::SpriteRenderer>([&](engine::SpriteRenderer& r) { r.sprite = other; });
    // Switched off before the first build, so the case that switches it back on brings in an
    // object the kept list has not drawn yet.
    hidden->SetActive(false);
    world.RunFrames(1);
  }

  // The pictures' pixel sizes, as a backend would answer them.
  engine::DrawList::SpriteSize Sizes() {
    // The callback reads the stage's fields each time it is asked, so a case can change the
    // answers without touching any object in the world. It holds a pointer to the stage and must
    // not outlive it.
    return [this](const engine::Sprite& s, Vec2& px) {
      if (s.name == "tile") px = tilePixels;
      else if (s.name == "other") px = {64, 32};
      else return false;
      // When the pictures are set to unknown, px has been written but the answer is false, so the
      // caller has to go by the result and not by px.
      return knownPictures;
    };
  }

  engine::World world;
  Vec2 screen{720, 1280};
  Vec2 tilePixels{88, 88};
  bool knownPictures = true;
  GameObject *camera = nullptr, *board = nullptr, *label = nullptr, *panel = nullptr, *picture = nullptr,
             *hidden = nullptr;
  std::vector<GameObject*> cells;
  std::shared_ptr<engine::Sprite> tile, other;
  engine::ParticleBurst* burst = nullptr;
  engine::Canvas *canvas = nullptr, *under = nullptr;
  engine::RectTransform* panelRect = nullptr;
  engine::Image* image = nullptr;
  engine::Text* text = nullptr;
  engine::SpriteRenderer* plain = nullptr;

  std::string Build(engine::DrawList& list) {
    list.Build(world, screen, Sizes());
    return Describe(list);
  }
  // A frame of the list kept from frame to frame.
  std::string Frame() { return Build(kept); }
  // Frames of a running game: a step, then the frame drawn.
  void Play(int frames) {
    for (int i = 0; i < frames; ++i) {
      world.RunFrames(1);
      // The text is dropped; what counts is that the kept list is built at each step. Over ten
      // frames of a tween it goes through ten states, while the new list it is later compared with
      // sees just the last.
      Frame();
    }
  }
  // Part of the stage, so each new stage starts with a list that has drawn nothing.
  engine::DrawList kept;
  std::string BuildNew() {
    // A list without an earlier build has nothing to reuse, so its result is the measure for the
    // kept one.
    engine::DrawList fresh;
    return Build(fresh);
  }
};

// A list kept from frame to frame gives what a new list gives, whatever
// changed in between: moved, turned or tweened objects, changed rectangles,
// texts, colours and pictures, objects and components switched, added or
// ended, another camera view, screen or scene.
TEST(DrawListCacheTest, AKeptListBuildsWhatANewListBuilds) {
  struct Case {
    const char* name;
    std::function<void(Stage&)> change;
    // False for a change that ends where it began, such as a burst that is over.
    bool shows = true;  // the frame after differs from the one before
  };
  const Case cases[] = {
      {"moved parent", [](Stage& s) { s.board->transform.localPosition.x += 0.25f; }},
      {"scaled parent", [](Stage& s) { s.board->transform.localScale = {1.5f, 0.5f, 1}; }},
      {"moved child", [](Stage& s) { s.cells[1]->transform.localPosition.y = 0.7f; }},
      {"tweened child", [](Stage& s) {
         engine::tween::MoveLocal(s.cells[2], {2, 1, 0}, 0.5f);
         s.Play(10);
       }},
      {"tweened interface", [](Stage& s) {
         engine::tween::MoveAnchoredY(s.panelRect, 120, 0.5f);
         s.Play(10);
       }},
      {"turned about y", [](Stage& s) { s.cells[0]->transform.localEulerAngles.y = 120; }},
      {"turned about z", [](Stage& s) { s.board->transform.localEulerAngles.z = 15; }},
      {"turned panel", [](Stage& s) { s.panel->transform.localEulerAngles.y = 60; }},
      {"switched off", [](Stage& s) { s.cells[1]->SetActive(false); }},
      {"switched back on", [](Stage& s) { s.hidden->SetActive(true); }},
      {"component off", [](Stage& s) { s.cells[0]->GetComponent<engine::SpriteRenderer>()->SetEnabled(false); }},
      {"collider off", [](Stage& s) { s.cells[2]->GetComponent<engine::TapCollider>()->SetEnabled(false); }},
      {"text emptied", [](Stage& s) { s.text->text.clear(); }},
      {"text changed", [](Stage& s) { s.label->GetComponent<engine::Text>()->text = "Longer"; }},
      {"font size", [](Stage& s) { s.text->fontSize = 20; }},
      {"anchors", [](Stage& s) { s.panelRect->anchorMin = {0.2f, 0.1f}; }},
      {"pivot", [](Stage& s) { s.panelRect->pivot = {0, 0}; }},
      {"anchored position", [](Stage& s) { s.panelRect->anchoredPosition = {15, -30}; }},
      {"size delta", [](Stage& s) { s.panelRect->sizeDelta = {-100, 500}; }},
      {"interface offset", [](Stage& s) { s.picture->transform.localPosition = {5, 5, 0}; }},
      {"interface scale", [](Stage& s) { s.panel->transform.localScale = {-1, 2, 1}; }},
      {"colour", [](Stage& s) { s.cells[3]->GetComponent<engine::SpriteRenderer>()->color = {1, 0, 0, 0.5f}; }},
      {"faded", [](Stage& s) {
         engine::tween::Alpha(s.cells[0], 0, 0.5f);
         s.Play(10);
       }},
      {"sorting order", [](Stage& s) { s.cells[0]->GetComponent<engine::SpriteRenderer>()->sortingOrder = 9; }},
      {"canvas order", [](Stage& s) { s.under->sortingOrder = 5; }},
      {"canvas reference", [](Stage& s) { s.canvas->referenceResolution = {1080, 1920}; }},
      {"sprite replaced", [](Stage& s) { s.cells[1]->GetComponent<engine::SpriteRenderer>()->sprite = s.other; }},
      {"sprite density", [](Stage& s) { s.tile->pixelsPerUnit = 50; }},
      {"sprite removed", [](Stage& s) { s.cells[2]->GetComponent<engine::SpriteRenderer>()->sprite = nullptr; }},
      {"sprite size", [](Stage& s) { s.plain->size = {3, -2}; }},
      {"picture size known later", [](Stage& s) { s.tilePixels = {120, 60}; }},
      {"picture size unknown", [](Stage& s) { s.knownPictures = false; }},
      {"kept aspect off", [](Stage& s) { s.image->preserveAspect = false; }},
      {"taps passed on", [](Stage& s) { s.image->raycastTarget = false; }},
      {"collider box", [](Stage& s) { s.cells[0]->GetComponent<engine::TapCollider>()->size = {2, 0.5f}; }},
      {"collider offset", [](Stage& s) { s.cells[0]->GetComponent<engine::TapCollider>()->offset = {0.3f, 0}; }},
      {"camera moved", [](Stage& s) { s.camera->transform.localPosition = {1, 2, 0}; }},
      {"camera zoomed", [](Stage& s) { s.camera->GetComponent<engine::Camera>()->orthographicSize = 7; }},
      {"camera background", [](Stage& s) { s.camera->GetComponent<engine::Camera>()->backgroundColor = {1, 1, 1, 1}; }},
      {"camera off", [](Stage& s) { s.camera->GetComponent<engine::Camera>()->SetEnabled(false); }},
      {"landscape screen", [](Stage& s) { s.screen = {1280, 720}; }},
      {"object made", [](Stage& s) {
         // A child of a cell and not a new root, so it appears inside a part of the tree that the
         // kept list has already drawn.
         auto* extra = s.world.CreateObject("Extra", s.cells[0]);
         extra->AddComponent<engine::SpriteRenderer>();
       }},
      {"object ended", [](Stage& s) {
         // Destroy waits for the end of the frame, so a frame is run before the list is built
         // again.
         s.world.Destroy(s.cells[1]);
         s.world.RunFrames(1);
       }},
      {"component added", [](Stage& s) { s.cells[2]->AddComponent<engine::Text>([](engine::Text& t) { t.text = "B"; }); }},
      {"component ended", [](Stage& s) {
         // The renderer alone goes; the cell and its tap box stay.
         s.world.Destroy(s.cells[2]->GetComponent<engine::SpriteRenderer>());
         s.world.RunFrames(1);
       }},
      {"reparented", [](Stage& s) { s.cells[0]->SetParent(s.panel); }},
      {"burst started", [](Stage& s) { s.burst->Play(); }},
      {"burst in flight", [](Stage& s) {
         s.burst->Play();
         s.Play(5);
       }},
      {"burst over", [](Stage& s) {
         s.burst->Play();
         s.Play(5);
         // These 120 frames are not drawn, so the kept list last saw the burst in flight. It must
         // now give the picture from before the burst again, with no particles left over.
         s.world.RunFrames(120);
       }, false},
      {"scene switched", [](Stage& s) {
         // The new scene has a single renderer and makes no camera, so little that the kept list
         // drew before may remain. Build uses the world, the screen and the picture sizes, not the
         // stage's object pointers, so it works after the switch too.
         s.world.RegisterScene("Other", [](engine::World& w) {
           auto* o = w.CreateObject("Only");
           o->AddComponent<engine::SpriteRenderer>();
         });
         s.world.LoadSceneNow("Other");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own stage, so no change carries over into the next one.
    auto stage = std::make_unique<Stage>();
    stage->Frame();
    const std::string before = stage->Frame();  // settled: this frame reads what the first kept
    c.change(*stage);
    // Nothing is stepped between this build and the new list's, so both draw the same state of the
    // world.
    const std::string after = stage->Frame();
    const std::string fresh = stage->BuildNew();
    // The new list is used for this check because a stale kept list could also equal the earlier
    // text. That failure belongs to the comparison below and should not pass for a case without
    // effect.
    if (c.shows) {
      EXPECT_NE(fresh, before) << "the change shows nothing: the case tests nothing";
    }
    EXPECT_EQ(after, fresh);
    // And the frame after, with nothing changed again.
    EXPECT_EQ(stage->Frame(), stage->BuildNew());
  }
}

// One list drawing two worlds in turn, and a copy of a list, each give what
// a new list gives.
TEST(DrawListCacheTest, AListServesAnyWorldAndCopiesKeepNothingStale) {
  Stage s;
  engine::DrawList kept;
  const std::string first = s.Build(kept);
  {
    // This world ends with the block, right after the kept list has drawn it. The next build must
    // neither reach for its freed objects nor let anything kept from it show in the first world.
    engine::World second;
    second.CreateObject("Camera")->AddComponent<engine::Camera>();
    second.CreateObject("Lone")->AddComponent<engine::SpriteRenderer>();
    // No size callback is given: the one renderer here has no sprite whose size could be asked
    // for.
    kept.Build(second, s.screen);
    engine::DrawList fresh;
    fresh.Build(second, s.screen);
    EXPECT_EQ(Describe(kept), Describe(fresh));
    // Guards the test itself: if both worlds looked alike, a list that missed the switch would
    // pass.
    EXPECT_NE(Describe(fresh), first);
  }
  EXPECT_EQ(s.Build(kept), first);

  engine::DrawList copy = kept;
  // The copy carries the built items and can be read before it has made a build of its own.
  EXPECT_EQ(Describe(copy), first);
  s.board->transform.localPosition.y += 1;
  const std::string moved = s.BuildNew();
  EXPECT_NE(moved, first);
  // The copy is built first and the original after it, and both must show the move. If they shared
  // what they keep, the copy's build could make the original take the change as already handled.
  EXPECT_EQ(s.Build(copy), moved);
  EXPECT_EQ(s.Build(kept), moved);

  // A list emptied by its reader is built whole again.
  kept.items.clear();
  kept.colliders.clear();
  // The world has not changed since the last build, so a list that looked for changes alone would
  // stay empty here.
  EXPECT_EQ(s.Build(kept), moved);
}

}  // namespace
