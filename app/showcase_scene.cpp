/*
 * Builds a demonstration scene out of the engine's own parts and the game's sound services.
 * BuildShowcase creates the camera and services first, then the world-space board, then a canvas
 * with texts and sound buttons. The small components above it hold the behaviour: each finds the
 * parts it drives on its own game object, so the builders must put them side by side. Sounds and
 * volumes go through the one AudioManager, and the button grid grows with the sound table.
 */
#include "app/showcase_scene.h"

#include "app/audio_authoring.h"
#include "app/core_services.h"
#include "app/ui_authoring.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/audio.h"
#include "engine/graphics.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/world.h"
#include "kelvash/audio/audio_manager.h"
#include "kelvash/firebase/analytics_manager.h"

namespace app {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Vec2;

constexpr Color kBackground{0.13f, 0.15f, 0.27f, 1};
constexpr Color kGold{1.0f, 0.84f, 0.35f, 1};
constexpr Color kInk{0.14f, 0.15f, 0.25f, 1};

std::shared_ptr<engine::Sprite> ShowcasePicture(const std::string& name) { return Picture("showcase/" + name); }

// A board tile: a tap flips it about its vertical axis, bursts and plops.
class ShowcaseTile : public engine::Component {
 public:
  // A tap in the middle of a turn starts it again from 0. The burst is optional, as a tile without
  // one still turns and plops.
  void OnTap() override {
    turning_ = 0;
    if (auto* burst = gameObject()->GetComponent<engine::ParticleBurst>()) burst->Play();
    kelvash::audio::AudioManager::Instance()->PlaySound("plop");
  }
  void Update() override {
    // Below 0 the tile is at rest and its angle is left alone.
    if (turning_ < 0) return;
    turning_ = std::min(1.0f, turning_ + world().time().deltaTime / 0.45f);
    // Fast at first, slowing to a stop: halfway through the 0.45 seconds `turning_` is 0.5,
    // `eased` is 1 - 0.25 = 0.75 and the tile already stands at 270 degrees.
    float eased = 1 - (1 - turning_) * (1 - turning_);
    gameObject()->transform.localEulerAngles.y = 360 * eased;
    // `turning_` is capped at 1, so this is reached however long the last frame was. The angle
    // goes back to 0, the same pose as 360, and -1 ends the turn.
    if (turning_ >= 1) {
      gameObject()->transform.localEulerAngles.y = 0;
      turning_ = -1;
    }
  }

 private:
  // How much of the turn is done, 0 to 1; -1 when the tile is not turning.
  float turning_ = -1;
};

class Spinner : public engine::Component {
 public:
  float degreesPerSecond = 40;
  void Update() override {
    // Scaled by the frame's time, so the speed does not depend on the frame rate: at 40 degrees a
    // second a full turn takes 9 seconds.
    gameObject()->transform.localEulerAngles.z += degreesPerSecond * world().time().deltaTime;
    // The size swings between 0.94 and 1.06, about once every 2.1 seconds (2 pi / 3).
    float pulse = 1 + 0.06f * std::sin(static_cast<float>(world().time().time) * 3);
    gameObject()->transform.localScale = {pulse, pulse, 1};
  }
};

// Two fingers (or ctrl + wheel) zoom the camera.
class ShowcaseZoom : public engine::Component {
 public:
  void Update() override {
    if (world().input().touchCount() != 2) return;
    auto a = world().input().GetTouch(0), b = world().input().GetTouch(1);
    auto dist = [](Vec2 p, Vec2 q) { return std::hypot(p.x - q.x, p.y - q.y); };
    // Taking each finger's movement off its position gives where it was a frame ago, so this is
    // how much the gap between them grew. Fingers 200 apart that were 150 apart give 50.
    float change = dist(a.position, b.position) - dist(a.position - a.deltaPosition, b.position - b.deltaPosition);
    auto* camera = gameObject()->GetComponent<engine::Camera>();
    // A smaller size shows less of the world, so spreading the fingers zooms in: a change of 50
    // takes the starting 5 down to 4.5. The limits 3 and 8 hold however far they move.
    camera->orthographicSize = std::clamp(camera->orthographicSize - change * 0.01f, 3.0f, 8.0f);
  }
};

// Shows the back key and typed text, which the game's screens will use.
class InputStatus : public engine::Component {
 public:
  void Update() override {
    auto* text = gameObject()->GetComponent<engine::Text>();
    // When the back key and typed text come in the same frame, the typed text is what stays on the
    // label, because it is written second; the press is still counted.
    if (world().input().backKeyDown()) text->text = "Back key pressed (" + std::to_string(++backs_) + ")";
    if (!world().input().inputString().empty()) {
      typed_ += world().input().inputString();
      if (typed_.size() > 24) typed_.erase(0, typed_.size() - 24);
      text->text = "Typed: " + typed_;
    }
  }

 private:
  int backs_ = 0;
  std::string typed_;
};

// A switch for the stored effects or music volume; it shows the stored value
// once the sound service is up and stores every change through it.
class VolumeToggle : public engine::Component {
 public:
  bool music = false;
  std::string title;
  void Start() override {
    auto* audio = kelvash::audio::AudioManager::Instance();
    auto* toggle = gameObject()->GetComponent<engine::Toggle>();
    // The stored value is set before the listener is added and without notifying, so showing it
    // does not store it again. Any volume above 0 counts as on.
    toggle->SetIsOnWithoutNotify((music ? audio->GetMusicVolume() : audio->GetSfxVolume()) > 0);
    Show(toggle->isOn());
    toggle->onValueChanged.Add(this, "volume", [this](bool on) {
      // ChangeVolume takes both volumes, so both are read afresh at each switch and just one is
      // replaced. With effects at 0.5 and music at 1, switching music off passes 0.5 and 0.
      // Switching on stores full volume, not the level it had before.
      auto* manager = kelvash::audio::AudioManager::Instance();
      float sfx = manager->GetSfxVolume(), mus = manager->GetMusicVolume();
      (music ? mus : sfx) = on ? 1.0f : 0.0f;
      manager->ChangeVolume(sfx, mus);
      Show(on);
    });
  }

 private:
  void Show(bool on) {
    // SoundButtons puts the text on a child named "Label", not on the toggle's own object.
    if (auto* label = gameObject()->FindChild("Label")) label->GetComponent<engine::Text>()->text = title + (on ? ": on" : ": off");
  }
};

// The names of the game's sound table, in table order.
std::vector<std::pair<std::string, bool>> SoundNames() {
  std::vector<std::pair<std::string, bool>> out;
  std::string bytes, error;
  // A table that cannot be read gives an empty list; SoundButtons then makes just the two volume
  // toggles.
  if (!engine::World::Current().assets().ReadBytes(kSoundTableAddress, bytes, error)) return out;
  for (auto& sound : ParseSoundTable(bytes, error)) out.emplace_back(sound.name, sound.isSfx);
  return out;
}

// Where the showcase's parts sit.
namespace layout {
// `x` is a box's centre, so 360 is the middle of the 720-wide canvas and a width of 680 leaves 20
// free on each side.
constexpr Box kTitle{360, 40, 680, 70};
constexpr Box kFrench{360, 112, 680, 56};
constexpr Box kArabic{360, kShowcaseArabicTop, 680, kShowcaseArabicHeight};
constexpr Box kJapanese{360, 266, 680, 56};
constexpr Box kRussian{360, 322, 680, 50};
constexpr Box kPictureFrame{360, 380, 384, 256};
// Centred at half the frame's width of 384, and 16 smaller than the frame both ways, which leaves
// an even rim of 8.
constexpr Box kPicture{192, 8, 368, 240};  // in the frame
constexpr Box kStatus{360, 644, 680, 34};
// The sound buttons: rows of three from `kButtonsTop`.
constexpr int kButtonColumns = 3;
// Three buttons and two gaps take 3 * 220 + 2 * 8 = 676 of the canvas's 720, so a wider button or
// a fourth column would run off the sides.
constexpr float kButtonWidth = 220, kButtonHeight = 50, kButtonGap = 8, kButtonsTop = 1010;
// Wider than the tiles' tap area of 0.76, so neighbouring areas stay 0.1 apart and a tap meets one
// tile at most.
constexpr float kTilePitch = 0.86f;
constexpr engine::Vec3 kBoardPosition{0, -1.55f, 0};
constexpr engine::Vec3 kStarPosition{2.15f, -1.55f, 0};
}  // namespace layout

constexpr Color kLight{0.85f, 0.88f, 1, 1};
constexpr Color kDimText{0.70f, 0.75f, 0.92f, 1};

void ShowcaseCamera(engine::World& w) {
  auto* cameraObject = w.CreateObject("Main Camera");
  cameraObject->transform.localPosition = {0, 0, -10};
  cameraObject->AddComponent<engine::Camera>([](engine::Camera& c) {
    c.orthographicSize = 5;
    c.backgroundColor = kBackground;
  });
  // Must share the camera's object: ShowcaseZoom looks for the Camera there and uses it without a
  // null check.
  cameraObject->AddComponent<ShowcaseZoom>();
}

// One board tile: tinted, tappable, with its letter.
void ShowcaseTileObject(engine::World& w, GameObject* board, int i, char letterChar, Color tint) {
  int col = i % 3, row = i / 3;
  auto* tile = w.CreateObject(std::string("Tile ") + letterChar, board);
  // Tiles are numbered from the top left, row by row, around the board's centre, with y pointing
  // up: tile 0 sits at (-0.86, 0.86), tile 4 at (0, 0) and tile 5 at (0.86, 0).
  tile->transform.localPosition = {(col - 1) * layout::kTilePitch, (1 - row) * layout::kTilePitch, 0};
  tile->AddComponent<engine::SpriteRenderer>([&](engine::SpriteRenderer& r) {
    r.sprite = ShowcasePicture("tile.png");
    // Each call of Picture makes a new sprite, so this scale touches no other user of the picture.
    r.sprite->pixelsPerUnit = 168;
    r.color = tint;
  });
  tile->AddComponent<engine::TapCollider>([](engine::TapCollider& c) { c.size = {0.76f, 0.76f}; });
  tile->AddComponent<engine::ParticleBurst>([&](engine::ParticleBurst& b) {
    b.count = 28;
    b.speed = 3.2f;
    b.size = 0.22f;
    b.startColor = {1, 0.95f, 0.6f, 1};
    // The particles fade out towards the tile's own colour, as the alpha ends at 0.
    b.endColor = {tint.r, tint.g, tint.b, 0};
  });
  tile->AddComponent<ShowcaseTile>();
  // A child of the tile, so the letter turns with it.
  auto* letter = w.CreateObject("Letter", tile);
  letter->AddComponent<engine::Text>([&](engine::Text& t) {
    t.text = std::string(1, letterChar);
    t.fontSize = 48;
    t.bold = true;
    t.color = kInk;
    t.sortingOrder = 1;
  });
}

// The board: world-space tiles with letters, and the spinning star beside it.
void ShowcaseBoard(engine::World& w) {
  auto* board = w.CreateObject("Board");
  board->transform.localPosition = layout::kBoardPosition;
  // One letter for each of the nine tiles, read in rows as CRO, SSW, ORD.
  const char* letters = "CROSSWORD";
  const Color tints[] = {{0.98f, 0.55f, 0.45f, 1}, {0.99f, 0.78f, 0.40f, 1}, {0.55f, 0.82f, 0.55f, 1},
                         {0.45f, 0.72f, 0.95f, 1}, {0.75f, 0.60f, 0.95f, 1}};
  // Five tints for nine tiles: the sixth tile starts again with the first tint.
  for (int i = 0; i < 9; ++i) ShowcaseTileObject(w, board, i, letters[i], tints[i % 5]);
  auto* star = w.CreateObject("Star");
  star->transform.localPosition = layout::kStarPosition;
  star->AddComponent<engine::SpriteRenderer>([](engine::SpriteRenderer& r) {
    r.sprite = ShowcasePicture("star.png");
    r.sprite->pixelsPerUnit = 130;
    r.sortingOrder = 2;
  });
  star->AddComponent<Spinner>();
}

// The titles in five scripts, the picture in its frame and the input status.
void ShowcaseTexts(engine::World& w, GameObject* canvas) {
  using namespace layout;
  Label(w, canvas, "Title", kTitle, {.text = "Picture crossword", .size = 52, .bold = true});
  Label(w, canvas, "French", kFrench, {.text = "Mots croisés en images", .size = 38, .color = kLight});
  Label(w, canvas, "Arabic", kArabic, {.text = kShowcaseArabicLine, .size = 56, .color = kGold, .bold = true});
  Label(w, canvas, "Japanese", kJapanese, {.text = "ピクチャークロスワード", .size = 38, .color = kLight});
  Label(w, canvas, "Russian", kRussian, {.text = "Кроссворд в картинках", .size = 32, .color = kDimText});
  auto* frame = Image(w, canvas, "Picture frame", kPictureFrame, {.color = {1, 1, 1, 0.92f}})->gameObject();
  // The picture's box is measured inside the frame, its parent. The sprite is set afterwards
  // because Image would take an address as it stands, while ShowcasePicture puts the showcase
  // folder before it.
  Image(w, frame, "Picture", kPicture, {.preserveAspect = true})->sprite = ShowcasePicture("landscape.jpg");
  auto* status = Label(w, canvas, "Status", kStatus,
                       {.text = "Tap a tile. Esc is the back key; ctrl + wheel zooms.", .size = 22, .color = kDimText});
  status->gameObject()->AddComponent<InputStatus>();
}

// One button per sound of the game's table, then the two volume toggles.
void SoundButtons(engine::World& w, GameObject* canvas) {
  using namespace layout;
  // Shared by both loops below, so the toggles take the next free places after the last sound.
  int slot = 0;
  auto button = [&](const std::string& name, Color tint) {
    int col = slot % kButtonColumns, row = slot / kButtonColumns;
    ++slot;
    // Slot 4, for example, is column 1 of row 1: its centre is at x 360 and its top at 1010 + 58 =
    // 1068.
    const Box box{360 + (col - 1) * (kButtonWidth + kButtonGap), kButtonsTop + row * (kButtonHeight + kButtonGap),
                  kButtonWidth, kButtonHeight};
    auto* o = Rect(w, canvas, name, box);
    o->AddComponent<engine::Image>([&](engine::Image& i) {
      i.sprite = ShowcasePicture("pill.png");
      i.color = tint;
    });
    // Long sound names get a smaller size to stay on their button.
    Label(w.CreateObject("Label", o), {.text = name, .size = name.size() > 14 ? 17.0f : 22.0f, .color = kInk, .bold = true});
    return o;
  };
  for (auto& [name, isSfx] : SoundNames()) {
    auto* o = button(name, isSfx ? Color{0.85f, 0.90f, 1, 1} : Color{0.80f, 0.95f, 0.80f, 1});
    // The click handler outlives this loop and the list of names, so it needs a copy of its own;
    // `name` is only a reference into that list.
    std::string sound = name;
    o->AddComponent<engine::Button>()->onClick.Add(o, "play", [sound] {
      kelvash::audio::AudioManager::Instance()->PlaySound(sound);
    });
  }
  for (bool music : {false, true}) {
    std::string title = music ? "Music" : "Effects";
    // ": on" is a first guess; VolumeToggle::Start replaces it with the stored state.
    auto* o = button(title + ": on", {1, 0.86f, 0.55f, 1});
    // VolumeToggle uses the Toggle of its own object without a null check, so this one has to be
    // there before it starts.
    o->AddComponent<engine::Toggle>();
    o->AddComponent<VolumeToggle>([&](VolumeToggle& v) {
      v.music = music;
      v.title = title;
    });
  }
}

}  // namespace

// `w` should be the current world by now: the sound buttons are made from the table that
// World::Current() reads, not from `w` directly.
void BuildShowcase(engine::World& w) {
  ShowcaseCamera(w);
  // The game's own services, as the first scene of the game authors them: the
  // start-up chain (save, localization, game manager), sound and analytics.
  AuthorCoreServices(w);
  AuthorAudioManager(w);
  w.CreateObject("AnalyticsManager")->AddComponent<kelvash::firebase::AnalyticsManager>();
  ShowcaseBoard(w);
  auto* canvas = w.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  ShowcaseTexts(w, canvas);
  SoundButtons(w, canvas);
}

}  // namespace app
