// The board and the typing panel in a small scene of their own: a level
// written here, the play state the game manager builds from it, the board
// with its camera and templates, a panel of letter buttons, the channels
// wired by the game's own play wiring. Taps go to the strips and cells the
// way the input layer delivers them; time moves in 60 Hz frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/audio.h"
#include "engine/draw_list.h"
#include "engine/graphics.h"
#include "engine/tween.h"
#include "kelvash/audio/audio_manager.h"
#include "kelvash/game/crossword_field.h"
#include "kelvash/game/play_wiring.h"
#include "kelvash/game/typing_panel.h"
#include "kelvash/game/unlock_handler.h"
#include "kelvash/serialization/data_serializer.h"
#include "kelvash/serialization/save_manager.h"
#include "support/play_fixture.h"

namespace {

using kelvash::audio::AudioManager;

// The camera's size before the board is built; the BoardCamera cases check the size the board then
// gives it.
constexpr float kAuthoredSize = 22;
// The strip template's own scale: the size of a strip over a one-letter word.
constexpr engine::Vec3 kStripScale{1.0f, 0.8f, 1.0f};

// A small crossword used by most cases (a 4 x 6 grid):
//   CAT across from (0,0); ANT down from (1,0); TEN across from (1,2);
//   NOTE down from (3,2). N at (1,1) and E at (3,5) are shown from the start.
constexpr const char* kCrossing = R"({"level": 1, "image": "p.svg", "unlockedLetters": ["11", "35"],
  "gridSize": {"x": 4, "y": 6}, "words": [
  {"word": "CAT", "letters": "TCAX", "startPosition": {"x": 0, "y": 0}, "vertical": false, "hint": "Purrs"},
  {"word": "ANT", "letters": "ANTA", "startPosition": {"x": 1, "y": 0}, "vertical": true, "hint": "Tiny worker"},
  {"word": "TEN", "letters": "NETQ", "startPosition": {"x": 1, "y": 2}, "vertical": false, "hint": "Two hands"},
  {"word": "NOTE", "letters": "TONEX", "startPosition": {"x": 3, "y": 2}, "vertical": true, "hint": "Short letter"}]})";

// CAT alone in a 3 x 1 grid, with `shown` keys given by the level.
std::string Cat(const std::string& shown) {
  // Doubled braces come out as single ones, so the only placeholder is the key list. The caller
  // supplies the quotes itself, for example "00", "20" to show C and T.
  return fmt::format(R"({{"level": 1, "image": "p.svg", "unlockedLetters": [{}], "gridSize": {{"x": 3, "y": 1}},
    "words": [{{"word": "CAT", "letters": "TCAX", "startPosition": {{"x": 0, "y": 0}}, "hint": "Purrs"}}]}})",
                     shown);
}

// Plays one level on a real board. The channels belong to the fixture and stay the same for the
// whole test, while the camera, field, panel, handler and button pointers refer to scene objects
// that BuildScene creates anew. A pointer taken from the board before Replay must not be used
// after it.
class Board : public test::PlayFixture {
 protected:
  // Starts the game on a pack holding `level` (as level 1), with `found`
  // already in the saved found-word list, and builds the board and panel.
  void Play(const std::string& level, std::vector<std::string> found = {}) {
    // Both the pack and the save are written before StartUp, so that the level and its found words
    // are there when the game starts.
    WritePack(R"({"locale": "en", "levels": [)" + level + "]}");
    kelvash::serialization::SaveData saved;
    saved.currentLocale = "en";
    for (auto& w : found) saved.getGameData()->wordsFound->push_back(w);
    WriteSave(saved);
    StartUp([](engine::World& w) {
      w.CreateObject("AudioManager")->AddComponent<AudioManager>([](AudioManager& m) {
        m.mixer = std::make_shared<engine::AudioMixer>();
        m.mixer->groups = {std::make_shared<engine::AudioMixerGroup>(engine::AudioMixerGroup{"sfx", "Master/sfx"})};
        // Plays looks sounds up by name, so a sound that a test counts must have an entry here.
        for (const char* name : {"plop", "plop2", "word_found", "wrong", "unlock"}) {
          kelvash::audio::Sound s;
          s.name = name;
          s.clip = std::make_shared<engine::AudioClip>(engine::AudioClip{name, std::string("sounds/") + name});
          m.sounds.push_back(s);
        }
      });
    });
    // A fatal assertion in a helper returns from the helper only; the test body that called Play
    // still continues.
    ASSERT_NE(gameData().currentLevel, nullptr);
    BuildScene();
    Frames(1);  // starts: the board builds, the panel gathers its buttons
  }

  void BuildScene() {
    auto* board = world.CreateObject("Board");
    camera = world.CreateObject("BoardCamera", board)->AddComponent<engine::Camera>([](engine::Camera& c) {
      c.orthographicSize = kAuthoredSize;
    });
    field = board->AddComponent<CrosswordField>([&](CrosswordField& f) {
      f.Camera = camera->RefTo<engine::Camera>();
      f.FieldCellRemovedEvent = cellRemoved;
      f.WordChangedEvent = wordChanged;
      f.WordFoundEvent = wordFound;
      f.gameData = levelData;
      // The template builds one complete cell: a background and a collider on the cell itself, and
      // the letter on a child. The references are filled in inside the AddComponent callback, so
      // the component is returned ready for the board.
      f.cellTemplate = [](engine::GameObject* parent) {
        auto& w = parent->world();
        auto* o = w.CreateObject("Cell", parent);
        auto* bg = o->AddComponent<engine::SpriteRenderer>();
        auto* collider = o->AddComponent<engine::TapCollider>();
        auto* letter = w.CreateObject("Letter", o)->AddComponent<engine::Text>();
        return o->AddComponent<FieldCell>([&](FieldCell& c) {
          c.BgImage = bg->RefTo<engine::SpriteRenderer>();
          c.LetterText = letter->RefTo<engine::Text>();
          c.collider = collider->RefTo<engine::TapCollider>();
          // The sprites carry nothing but a name, by which the tests tell the backgrounds apart.
          // The renderer gets no sprite here, so a cell that has not been given one is
          // recognisable too.
          c.UnlockedSprite = std::make_shared<engine::Sprite>();
          c.UnlockedSprite->name = "unlocked";
          c.FoundSprite = std::make_shared<engine::Sprite>();
          c.FoundSprite->name = "found";
        });
      };
      f.highlighterTemplate = [](engine::GameObject* parent) {
        auto* o = parent->world().CreateObject("Strip", parent);
        o->transform.localScale = kStripScale;
        // Order 1 is a strip at rest; the selection tests expect 2 for the selected word's strip
        // and 1 again afterwards.
        auto* sprite = o->AddComponent<engine::SpriteRenderer>([](engine::SpriteRenderer& r) { r.sortingOrder = 1; });
        o->AddComponent<engine::TapCollider>();
        return o->AddComponent<WordHighlighter>(
            [&](WordHighlighter& h) { h.renderer = sprite->RefTo<engine::SpriteRenderer>(); });
      };
    });

    auto* panelObject = world.CreateObject("TypingPanel");
    for (int i = 0; i < kelvash::game::kTypingButtonCount; ++i) {
      // The buttons are children of the panel object and are created before the panel component,
      // which gathers them when it starts in the next frame.
      auto* b = world.CreateObject("Letter_" + std::to_string(i), panelObject);
      auto* label = b->AddComponent<engine::Text>();
      b->AddComponent<engine::Button>();
      b->AddComponent<TypingButton>([&](TypingButton& t) { t.text = label->RefTo<engine::Text>(); });
    }
    prompt = world.CreateObject("Prompt");
    letters = world.CreateObject("Letters");
    buyHint = world.CreateObject("BuyHintButton");
    auto* hint = world.CreateObject("HintText")->AddComponent<engine::Text>();
    panel = panelObject->AddComponent<TypingPanel>([&](TypingPanel& p) {
      p.TypingButtonClickedEvent = buttonClicked;
      p.HintText = hint->RefTo<engine::Text>();
      p.UnlockHintbutton = buyHint->shared_from_this();
      p.LevelDataVariable = levelData;
      p.HideWhenWordSelected = {prompt->shared_from_this()};
      p.ShowWhenWordSelected = {letters->shared_from_this()};
    });
    buyLetter = world.CreateObject("BuyLetterButton");
    handler = buyLetter->AddComponent<UnlockHandler>([&](UnlockHandler& u) {
      u.GameData = levelData;
      u.levelData = levelData;
      u.unlockedRewardEvent = unlockedReward;
    });
    // The returned object is kept with the scene's roots so that Replay destroys it. The channels
    // outlive the scene, and a leftover listener object would stay beside the new one.
    auto* listeners = kelvash::game::WirePlay(world,
                                              {.wordChanged = wordChanged,
                                               .wordFound = wordFound,
                                               .fieldCellRemoved = cellRemoved,
                                               .typingButtonClicked = buttonClicked,
                                               .unlockedReward = unlockedReward},
                                              {.field = field, .panel = panel});
    // BuildScene runs again in Replay on the same channel. Without the flag a second counter would
    // be registered and one selection would count twice.
    if (!counting_) wordChanged->Register([this] { ++wordChanges; });
    counting_ = true;
    sceneRoots = {board, panelObject, prompt, letters, buyHint, hint->gameObject(), buyLetter, listeners};
  }

  // A fresh board on the same level: the scene's objects go, the level's
  // saved lists are emptied and the play state is built again.
  void Replay() {
    for (auto* o : sceneRoots) world.Destroy(o);
    // The frame lets the old objects go before new ones with the same roles are created.
    Frames(1);
    auto progress = save().getGameData();
    // The lists are emptied before ParseFromSavedData reads the save; otherwise the new play state
    // would start with words already found or letters already bought.
    progress->wordsFound->clear();
    progress->unlockedCells->clear();
    progress->unlockedHints->clear();
    auto state = std::make_shared<GameData>();
    state->random = &random;
    state->ParseFromSavedData(gameData().currentLevel, save());
    levelData->SetValue(state);
    BuildScene();
    Frames(1);
  }

  // What the unlock handler announces for a bought letter at `key`, without
  // the random pick.
  void BuyLetterAt(const std::string& key) {
    // The key is added to the play state before the raise, so a listener that consults the list
    // finds the letter already bought. No coins are taken on this path.
    gameData().unlockedCells->push_back(key);
    unlockedReward->Raise({kelvash::ads::RewardType::UnlockRandomLetter, 0, key});
  }

  // Looking up an unknown word throws. The reference points into the field's own map and is valid
  // only as long as that board.
  const std::vector<FieldCell*>& Cells(const std::string& word) { return field->wordsCells.at(word); }
  WordHighlighter* Strip(const std::string& word) {
    for (auto* s : field->_wordHighlighters)
      if (s->word->word == word) return s;
    ADD_FAILURE() << "no strip for " << word;
    return nullptr;
  }
  void Select(const std::string& word) { world.Tap(Strip(word)->gameObject()); }
  void TapCell(FieldCell* cell) { world.Tap(cell->gameObject()); }
  // Taps the first free button showing `letter`, as the player would.
  TypingButton* Press(const std::string& letter) {
    // The used flag is skipped over, so pressing the same letter twice takes two buttons. The
    // tapped button is returned even when the panel refuses the press, and the tests read its used
    // flag to tell the difference.
    for (auto* b : panel->TypingButtons)
      if (!b->used && b->letter == letter && b->gameObject()->activeSelf()) {
        world.Tap(b->gameObject());
        return b;
      }
    ADD_FAILURE() << "no free button " << letter;
    return nullptr;
  }
  void Type(const std::vector<std::string>& typed) {
    // No frame passes between the presses, so the letters grow in side by side and finish
    // together.
    for (auto& l : typed) Press(l);
  }
  int Plays(const std::string& sound) {
    for (auto& s : AudioManager::Instance()->sounds)
      if (s.name == sound) return s.source->playCount();
    ADD_FAILURE() << "no sound " << sound;
    // A real play count cannot be -1, so a comparison against this result fails as well.
    return -1;
  }
  static bool Near(float a, float b, float within = 1e-4f) { return std::fabs(a - b) <= within; }

  std::shared_ptr<kelvash::core::FieldCellGameEvent> cellRemoved = std::make_shared<kelvash::core::FieldCellGameEvent>();
  std::shared_ptr<engine::EventChannel> wordChanged = std::make_shared<engine::EventChannel>();
  std::shared_ptr<engine::EventChannel> wordFound = std::make_shared<engine::EventChannel>();
  std::shared_ptr<kelvash::core::TypingButtonGameEvent> buttonClicked =
      std::make_shared<kelvash::core::TypingButtonGameEvent>();
  engine::Camera* camera = nullptr;
  CrosswordField* field = nullptr;
  TypingPanel* panel = nullptr;
  std::shared_ptr<kelvash::core::RewardTypeResponseGameEvent> unlockedReward =
      std::make_shared<kelvash::core::RewardTypeResponseGameEvent>();
  UnlockHandler* handler = nullptr;
  engine::GameObject *prompt = nullptr, *letters = nullptr, *buyHint = nullptr, *buyLetter = nullptr;
  std::vector<engine::GameObject*> sceneRoots;
  // The play states built by Replay draw from this one source. It is seeded once, so its draws run
  // on from one replay to the next.
  GameData::RandomSource random{7};
  int wordChanges = 0;
  bool counting_ = false;
};

// --- The camera ---

// The camera fits the words' cells into the band between the picture card and
// the hint bar (470 to 930 points of the 720 x 1280 screen, 12 points inside),
// centred on it, as large as fits up to 94 points a cell, whatever the grid
// size the level gives around them.
struct CameraCase {
  int columns, rows;  // the level's grid
  int x, y, length;   // its one word
  bool vertical;
};

class BoardCamera : public Board, public ::testing::WithParamInterface<CameraCase> {};

TEST_P(BoardCamera, FitsTheCellsIntoTheBoardBand) {
  const auto& c = GetParam();
  const std::string word(static_cast<std::size_t>(c.length), 'A');
  Play(fmt::format(R"({{"level": 1, "image": "p.svg", "gridSize": {{"x": {}, "y": {}}},
    "words": [{{"word": "{}", "letters": "{}", "startPosition": {{"x": {}, "y": {}}}, "vertical": {}, "hint": "h"}}]}})",
                   c.columns, c.rows, word, word, c.x, c.y, c.vertical ? "true" : "false"));
  EXPECT_EQ(camera->gameObject()->transform.localPosition.z, -10);
  const engine::ScreenView view({720, 1280}, camera);
  // Cells are 1.8 units apart, so half a pitch is 0.9 units. At the largest size of 94 points a
  // cell, one unit is about 52.2 points.
  const float half = 0.9f * view.pointsPerUnit();  // half a cell's pitch
  // The edges start at opposite extremes, so the first cell replaces all four of them.
  float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
  for (auto* cell : Cells(word)) {
    const auto at = view.WorldToScreen(cell->gameObject()->position());
    left = std::min(left, at.x - half), right = std::max(right, at.x + half);
    top = std::min(top, at.y - half), bottom = std::max(bottom, at.y + half);
  }
  // The limits are the band less its 12 points: 720 - 12 = 708 across, 470 + 12 = 482 and 930 - 12
  // = 918 down. The centres are 720 / 2 = 360 and (470 + 930) / 2 = 700.
  EXPECT_GE(left, 12 - 1e-3f);
  EXPECT_LE(right, 708 + 1e-3f);
  EXPECT_GE(top, 482 - 1e-3f);
  EXPECT_LE(bottom, 918 + 1e-3f);
  EXPECT_NEAR((left + right) / 2, 360, 0.5f);
  EXPECT_NEAR((top + bottom) / 2, 700, 0.5f);
  // As large as it can be: the largest cell, or one side of the band filled.
  const bool largest = std::abs(2 * half - 94) < 0.5f;
  // The usable band is 708 - 12 = 696 points wide and 918 - 482 = 436 high. Ten letters across
  // fill the width at 69.6 points a cell, and ten down fill the height at 43.6. Two letters need
  // only 188 points at the full 94, so there the cell size is the limit.
  const bool filled = std::abs(right - left - 696) < 0.5f || std::abs(bottom - top - 436) < 0.5f;
  EXPECT_TRUE(largest || filled) << "cells of " << 2 * half << " points";
}

INSTANTIATE_TEST_SUITE_P(Grids, BoardCamera,
                         ::testing::Values(CameraCase{10, 8, 0, 0, 2, false},   // small: the largest cells
                                           CameraCase{10, 10, 0, 0, 10, false},  // the band's width
                                           CameraCase{10, 10, 3, 0, 10, true},   // the band's height
                                           CameraCase{10, 10, 7, 4, 3, true},    // off the grid's centre
                                           CameraCase{17, 3, 0, 2, 14, false},   // wider than any pack
                                           CameraCase{3, 17, 1, 0, 14, true}));

// --- Cells and strips ---

TEST_F(Board, CellsSitOnTheGridAndStripsSpanTheirWords) {
  Play(R"({"level": 1, "image": "p.svg", "gridSize": {"x": 8, "y": 5}, "words": [
    {"word": "APPLE", "letters": "APPLE", "startPosition": {"x": 2, "y": 3}, "vertical": false, "hint": "h"},
    {"word": "SPY", "letters": "SPY", "startPosition": {"x": 3, "y": 2}, "vertical": true, "hint": "h"}]})");
  const auto& apple = Cells("APPLE");
  ASSERT_EQ(apple.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    // A cell sits at column times 1.8 and minus row times 1.8: APPLE starts at (2,3), which gives
    // 3.6 and -5.4. Rows go down, hence the negative sign.
    const auto p = apple[i]->gameObject()->transform.localPosition;
    EXPECT_NEAR(p.x, 3.6f + 1.8f * i, 1e-4f) << i;
    EXPECT_NEAR(p.y, -5.4f, 1e-4f) << i;
    EXPECT_EQ(p.z, -1) << i;
  }
  auto* across = Strip("APPLE")->gameObject();
  // The strip is centred on its word. The middle letter of APPLE is in column 4, and 4 times 1.8
  // is 7.2.
  EXPECT_NEAR(across->transform.localPosition.x, 7.2f, 1e-4f);
  EXPECT_NEAR(across->transform.localPosition.y, -5.4f, 1e-4f);
  EXPECT_EQ(across->transform.localPosition.z, 0);
  // The template's scale is multiplied by the word's length along the word only; the other axis
  // keeps its own scale. SPY, running down, gets 3 times 0.8 in height below.
  EXPECT_NEAR(across->transform.localScale.x, 5 * kStripScale.x, 1e-5f);
  EXPECT_NEAR(across->transform.localScale.y, kStripScale.y, 1e-5f);

  const auto& spy = Cells("SPY");
  ASSERT_EQ(spy.size(), 3u);
  // Both words hold the same cell object at (3,3), so whatever happens to it through one word
  // shows in the other.
  EXPECT_EQ(spy[1], apple[1]) << "the crossing is one cell in both words";
  auto* down = Strip("SPY")->gameObject();
  EXPECT_NEAR(down->transform.localPosition.x, 5.4f, 1e-4f);
  EXPECT_NEAR(down->transform.localPosition.y, -5.4f, 1e-4f);
  EXPECT_NEAR(down->transform.localScale.x, kStripScale.x, 1e-5f);
  EXPECT_NEAR(down->transform.localScale.y, 3 * kStripScale.y, 1e-5f);
}

TEST_F(Board, ARestoredFoundWordShowsItsCellsFoundAndLeavesItsCrossingWordEmpty) {
  Play(kCrossing, {"CAT"});
  for (auto* c : Cells("CAT")) EXPECT_EQ(c->Status(), FieldLetterStatus::Found) << c->Coords();
  const auto& ant = Cells("ANT");
  EXPECT_EQ(ant[0]->Status(), FieldLetterStatus::Found) << "shared with CAT";
  EXPECT_EQ(ant[1]->Status(), FieldLetterStatus::Unlocked) << "given by the level";
  EXPECT_EQ(ant[2]->Status(), FieldLetterStatus::Default);
  // An empty cell is an inactive object, and this is what the tests use to recognise one.
  EXPECT_FALSE(ant[2]->gameObject()->activeSelf());
  EXPECT_EQ(ant[0]->DisplayedLetter(), "A");
}

// --- Selection ---

TEST_F(Board, SelectingAWordColoursItsStripAndRefillsTheButtons) {
  Play(kCrossing);
  EXPECT_TRUE(prompt->activeSelf());
  EXPECT_FALSE(letters->activeSelf());
  Select("NOTE");
  EXPECT_EQ(gameData().selectedWord->word, "NOTE");
  EXPECT_EQ(wordChanges, 1);
  EXPECT_EQ(Strip("NOTE")->renderer->sortingOrder, 2);
  EXPECT_EQ(Strip("CAT")->renderer->sortingOrder, 1);
  // The buttons take the offered letters in the order the level lists them, not in the order of
  // the word.
  std::string shown;
  for (int i = 0; i < 5; ++i) shown += panel->TypingButtons[i]->letter;
  EXPECT_EQ(shown, "TONEX");
  EXPECT_FALSE(panel->TypingButtons[5]->gameObject()->activeSelf()) << "no sixth letter offered";
  EXPECT_FALSE(prompt->activeSelf());
  EXPECT_TRUE(letters->activeSelf());
}

TEST_F(Board, TappingTheSelectedWordAgainChangesNothing) {
  Play(kCrossing);
  Select("CAT");
  Type({"T"});
  // Half a second outlasts the 0.4 s a letter takes to grow in, so the cell already holds its
  // button when the word is tapped again.
  Seconds(0.5f);
  const int plop2 = Plays("plop2");
  Select("CAT");
  // Had the second tap cleared the cell, its 0.5 s shrink would be over by now and the letter
  // would be gone.
  Seconds(0.6f);
  EXPECT_EQ(wordChanges, 1);
  EXPECT_EQ(Plays("plop2"), plop2);
  EXPECT_EQ(Cells("CAT")[0]->DisplayedLetter(), "T") << "its typed letter stays";
  EXPECT_NE(Cells("CAT")[0]->GetTypingButton(), nullptr);
}

TEST_F(Board, TappingAFoundWordChangesNothingAndKeepsTheSelection) {
  Play(kCrossing, {"TEN"});
  Select("CAT");
  // A found word cannot be selected, so the tap neither raises the channel nor moves the highlight
  // away from CAT.
  Select("TEN");
  EXPECT_EQ(wordChanges, 1);
  ASSERT_NE(gameData().selectedWord, nullptr);
  EXPECT_EQ(gameData().selectedWord->word, "CAT");
  EXPECT_EQ(Strip("CAT")->renderer->sortingOrder, 2);
  EXPECT_EQ(Strip("TEN")->renderer->sortingOrder, 1);
}

TEST_F(Board, TypedLettersOfAnotherWordStayUntilThatWordIsSelectedAgain) {
  Play(kCrossing);
  Select("TEN");
  Type({"Q", "E"});  // into (1,2) and (2,2)
  Seconds(0.5f);
  // CAT shares no cell with TEN, so selecting it has no reason to clear what was typed there.
  Select("CAT");
  Seconds(0.6f);
  const auto& ten = Cells("TEN");
  EXPECT_EQ(ten[0]->DisplayedLetter(), "Q");
  EXPECT_EQ(ten[1]->DisplayedLetter(), "E");
  const int plop2 = Plays("plop2");
  Select("TEN");
  // The sounds play within the tap itself, once for each letter sent away, before any frame has
  // run.
  EXPECT_EQ(Plays("plop2"), plop2 + 2) << "both typed letters leave";
  EXPECT_EQ(ten[0]->GetTypingButton(), nullptr);
  Seconds(0.55f);
  // The last cell never held a letter and is checked along with the others: clearing a word must
  // leave an empty cell as it was. Scale 1 matters because a hidden cell left at scale 0 would not
  // be back in its resting state.
  for (auto* c : {ten[0], ten[1], ten[2]}) {
    EXPECT_FALSE(c->gameObject()->activeSelf()) << c->Coords();
    EXPECT_EQ(c->DisplayedLetter(), "") << c->Coords();
    EXPECT_EQ(c->gameObject()->transform.localScale.x, 1) << c->Coords();
  }
  EXPECT_EQ(gameData().curentTyping, "");
}

TEST_F(Board, SelectingAWordClearsALetterTypedIntoACellItShares) {
  Play(kCrossing);
  Select("TEN");
  Type({"N"});  // into (1,2), shared with ANT
  Seconds(0.5f);
  auto* shared = Cells("ANT")[2];
  ASSERT_EQ(shared, Cells("TEN")[0]);
  ASSERT_EQ(shared->DisplayedLetter(), "N");
  const int plop2 = Plays("plop2");
  // Clearing goes by cell, not by the word the letter was typed for: (1,2) also belongs to ANT, so
  // the N typed for TEN has to leave.
  Select("ANT");
  EXPECT_EQ(Plays("plop2"), plop2 + 1);
  Seconds(0.55f);
  EXPECT_FALSE(shared->gameObject()->activeSelf());
  EXPECT_EQ(shared->DisplayedLetter(), "");
}

// --- Typing ---

TEST_F(Board, AFourLetterWordWithOneShownCellTakesThreePresses) {
  Play(kCrossing);
  Select("NOTE");  // E at (3,5) is shown
  auto* n = Press("N");
  auto* o = Press("O");
  auto* t = Press("T");
  for (auto* b : {n, o, t}) {
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->used);
  }
  // With E given and three letters growing in, no cell is empty any more. The press is refused
  // without a sound, which is why "plop" is counted three times and not four.
  auto* x = Press("X");
  ASSERT_NE(x, nullptr);
  EXPECT_FALSE(x->used) << "a fourth press is ignored";
  EXPECT_EQ(panel->_usedButtons, (std::vector<TypingButton*>{n, o, t}));
  EXPECT_EQ(Plays("plop"), 3);
  // The check runs once the third letter has grown in (0.4 s).
  Seconds(0.35f);
  EXPECT_EQ(Plays("word_found"), 0);
  Seconds(0.1f);
  EXPECT_EQ(Plays("word_found"), 1);
  EXPECT_EQ(Plays("wrong"), 0);
}

TEST_F(Board, APressedLetterGoesIntoTheFirstEmptyCell) {
  Play(kCrossing);
  Select("ANT");  // A empty, N shown, T empty
  Press("T");
  const auto& ant = Cells("ANT");
  EXPECT_TRUE(ant[0]->gameObject()->activeSelf());
  EXPECT_EQ(ant[0]->DisplayedLetter(), "T");
  EXPECT_EQ(ant[0]->GetTypingButton(), nullptr) << "held only once grown in";
  // The cell is switched on at once with scale 0. From then on it counts as taken, although it
  // holds its button only once the letter has grown in.
  EXPECT_EQ(ant[0]->gameObject()->transform.localScale.x, 0);
  Seconds(0.45f);
  EXPECT_NE(ant[0]->GetTypingButton(), nullptr);
  // The typed text joins the letters in cell order and skips empty cells: T typed at (1,0), then
  // the given N, and nothing for (1,2).
  EXPECT_EQ(gameData().curentTyping, "TN");
  Press("A");
  EXPECT_EQ(ant[2]->DisplayedLetter(), "A") << "the shown N is skipped";
}

TEST_F(Board, ACorrectWordIsSavedAnnouncedWhileSelectedThenDeselected) {
  Play(kCrossing);
  Select("CAT");
  Type({"C", "A", "T"});
  // The letters need 0.4 s before the word is checked, so at 0.3 s there is still time to register
  // listeners and note the resting heights.
  Seconds(0.3f);

  // Values are recorded inside the callback because the state moves on afterwards: the selection
  // is cleared and the strip goes back to order 1. The starting values differ from the expected
  // ones, so an announcement that never came cannot pass.
  struct AtAnnouncement {
    int wordFoundSounds = -1;
    bool saved = false;
    bool savedListIsThePlayList = false;
    std::vector<bool> hopping;
    std::string selected;
    int stripOrder = 0;
    int raises = 0;
  } seen;
  // The saves that announce themselves (the cloud copy follows those).
  std::vector<bool> announcedWithCat;
  auto announcing = kelvash::serialization::SaveManager::Instance()->OnGameSaved.Connect(
      [&](std::shared_ptr<kelvash::serialization::SaveData> s) {
        auto words = s->getGameData()->wordsFound;
        announcedWithCat.push_back(std::find(words->begin(), words->end(), "CAT") != words->end());
      });
  const auto& cells = Cells("CAT");
  wordFound->Register([&] {
    ++seen.raises;
    seen.wordFoundSounds = Plays("word_found");
    auto saved = save().getGameData()->wordsFound;
    seen.saved = std::find(saved->begin(), saved->end(), "CAT") != saved->end();
    // Comparing shared pointers asks whether the save holds the very list that play appends to,
    // not merely one with equal contents.
    seen.savedListIsThePlayList = saved == gameData().wordsFound;
    for (auto* c : cells) seen.hopping.push_back(engine::tween::IsTweening(c->gameObject()));
    seen.selected = gameData().selectedWord ? gameData().selectedWord->word : "";
    seen.stripOrder = Strip("CAT")->renderer->sortingOrder;
  });

  // Follow each cell's height frame by frame.
  std::vector<float> base, top(3, -1e9f);
  std::vector<int> rose(3, -1);
  for (auto* c : cells) base.push_back(c->gameObject()->position().y);
  // 150 frames are 2.5 s, enough for the pending check and the staggered hops to end.
  for (int frame = 0; frame < 150; ++frame) {
    Frames(1);
    for (int i = 0; i < 3; ++i) {
      const float y = cells[i]->gameObject()->position().y;
      top[i] = std::max(top[i], y);
      // Keeps the first frame in which a cell is clearly above its resting height; the small
      // margin ignores rounding.
      if (rose[i] < 0 && y > base[i] + 1e-4f) rose[i] = frame;
    }
  }

  EXPECT_EQ(seen.raises, 1);
  EXPECT_EQ(seen.wordFoundSounds, 1) << "\"word_found\" plays before the announcement";
  EXPECT_TRUE(seen.saved) << "the found list is saved before the announcement";
  EXPECT_TRUE(seen.savedListIsThePlayList);
  EXPECT_EQ(seen.hopping, (std::vector<bool>{true, true, true})) << "the cells hop before the announcement";
  EXPECT_EQ(seen.selected, "CAT") << "listeners still see the word selected";
  EXPECT_EQ(seen.stripOrder, 2);

  EXPECT_EQ(Plays("word_found"), 1);
  EXPECT_EQ(gameData().selectedWord, nullptr);
  EXPECT_EQ(Strip("CAT")->renderer->sortingOrder, 1);
  EXPECT_EQ(gameData().curentTyping, "CAT") << "kept until the next selection";
  EXPECT_TRUE(prompt->activeSelf());
  EXPECT_FALSE(letters->activeSelf());
  // One after another, 0.1 s (6 frames) apart, a third of a unit up and back.
  ASSERT_GE(rose[0], 0);
  EXPECT_NEAR(rose[1] - rose[0], 6, 1);
  EXPECT_NEAR(rose[2] - rose[1], 6, 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(top[i], base[i] + 1.0f / 3, 0.01f) << i;
    EXPECT_NEAR(cells[i]->gameObject()->position().y, base[i], 1e-4f) << i;
    EXPECT_EQ(cells[i]->Status(), FieldLetterStatus::Found) << i;
    EXPECT_EQ(cells[i]->BgImage->sprite->name, "found") << i;
    // A found cell also counts as unlocked in the play state, even though its letter was typed and
    // not bought.
    EXPECT_TRUE(gameData().IsCellUnlocked(cells[i]->Coords())) << i;
  }
  // The save on disk holds the word, and it was announced for the cloud copy.
  auto onDisk = kelvash::serialization::DataSerializer().Load(data / "01bdf2e457674.bin");
  // This reads the file afresh, so it checks what was written and not the save held in memory.
  auto list = onDisk->getGameData()->wordsFound;
  EXPECT_NE(std::find(list->begin(), list->end(), "CAT"), list->end());
  // A vector with the single value true means one announced save since the connection was made,
  // with CAT already in it.
  EXPECT_EQ(announcedWithCat, std::vector<bool>{true});
}

TEST_F(Board, AWrongWordShakesEveryCellThatIsNotAnimatingAndKeepsItsLetters) {
  Play(kCrossing);
  // CAT found: its cells hop for about a second, (1,0) among them.
  Select("CAT");
  Type({"C", "A", "T"});
  Seconds(0.45f);
  ASSERT_EQ(Plays("word_found"), 1);
  // ANT: A found (still hopping), N shown, and a wrong A typed for the T.
  Select("ANT");
  auto* typed = Press("A");
  const auto& ant = Cells("ANT");
  // The case depends on this overlap: the A at (1,0) must still be hopping from CAT when ANT is
  // filled in.
  ASSERT_TRUE(engine::tween::IsTweening(ant[0]->gameObject()));
  std::vector<float> startX, minX(3, 1e9f);
  for (auto* c : ant) startX.push_back(c->gameObject()->transform.localPosition.x);
  int checkFrame = -1;
  // 90 frames leave room for both stages. The check comes about 24 frames after the press, and a
  // 0.8 s shake takes 48 more, so it ends near frame 72.
  for (int frame = 0; frame < 90; ++frame) {
    Frames(1);
    // The frame in which "wrong" first plays marks the start of the shake, and the lowest x is
    // tracked from there on.
    if (checkFrame < 0 && Plays("wrong") == 1) checkFrame = frame;
    if (checkFrame >= 0)
      for (int i = 0; i < 3; ++i) minX[i] = std::min(minX[i], ant[i]->gameObject()->transform.localPosition.x);
    if (checkFrame >= 0 && frame == checkFrame + 42) {
      EXPECT_TRUE(engine::tween::IsTweening(ant[1]->gameObject())) << "0.7 s into a 0.8 s shake";
    }
  }
  ASSERT_GE(checkFrame, 0) << "\"wrong\" never played";
  EXPECT_EQ(Plays("word_found"), 1);
  // A cell with a running animation gets no shake on top of it, so its x does not move at all
  // while the hop goes on.
  EXPECT_NEAR(minX[0], startX[0], 1e-4f) << "the hopping cell is left alone";
  for (int i : {1, 2}) {
    // The shake swings 0.2 units to the left and has to end exactly where it began, or repeated
    // wrong tries would shift the cell.
    EXPECT_NEAR(minX[i], startX[i] - 0.2f, 0.01f) << i;
    EXPECT_NEAR(ant[i]->gameObject()->transform.localPosition.x, startX[i], 1e-4f) << i;
    EXPECT_FALSE(engine::tween::IsTweening(ant[i]->gameObject())) << i;
  }
  EXPECT_EQ(ant[2]->DisplayedLetter(), "A") << "the wrong letter stays";
  EXPECT_EQ(ant[2]->GetTypingButton(), typed);
  // After a wrong word the button remains used until the player taps its letter out.
  EXPECT_TRUE(typed->used);
  EXPECT_EQ(gameData().selectedWord->word, "ANT");
  EXPECT_EQ(gameData().curentTyping, "ANA");
}

TEST_F(Board, TappingATypedLetterGivesItsButtonBack) {
  Play(kCrossing);
  Select("CAT");
  auto* t = Press("T");
  Seconds(0.45f);
  auto* cell = Cells("CAT")[0];
  ASSERT_EQ(cell->GetTypingButton(), t);
  // The pressed button has shrunk to nothing while its letter is on the board; it must come back
  // to full scale when the letter is removed.
  ASSERT_EQ(t->gameObject()->transform.localScale.x, 0);
  std::vector<FieldCell*> removed;
  cellRemoved->Register([&](FieldCell* c) {
    removed.push_back(c);
    // The order matters: the panel finds the button to free through the cell, so the cell may drop
    // its reference only after the event.
    EXPECT_EQ(c->GetTypingButton(), t) << "the panel hears it before the cell lets go";
  });
  const int plop2 = Plays("plop2");
  TapCell(cell);
  // These results are checked before any frame runs: the event, the sound and the freeing of the
  // button happen within the tap, and only the scaling takes time.
  EXPECT_EQ(removed, std::vector<FieldCell*>{cell});
  EXPECT_EQ(Plays("plop2"), plop2 + 1);
  EXPECT_FALSE(t->used);
  EXPECT_TRUE(panel->_usedButtons.empty());
  EXPECT_EQ(cell->GetTypingButton(), nullptr);
  Seconds(0.1f);
  const float halfway = t->gameObject()->transform.localScale.x;
  EXPECT_GT(halfway, 0.2f);
  EXPECT_LT(halfway, 0.8f) << "scales up linearly over 0.2 s";
  Seconds(0.15f);
  EXPECT_EQ(t->gameObject()->transform.localScale.x, 1);
  EXPECT_TRUE(cell->gameObject()->activeSelf()) << "still shrinking (0.5 s)";
  Seconds(0.3f);
  EXPECT_FALSE(cell->gameObject()->activeSelf());
  EXPECT_EQ(gameData().curentTyping, "");
}

TEST_F(Board, TappingALetterStillGrowingInDoesNothing) {
  Play(kCrossing);
  Select("CAT");
  auto* t = Press("T");
  Seconds(0.2f);
  auto* cell = Cells("CAT")[0];
  int removals = 0;
  cellRemoved->Register([&](FieldCell*) { ++removals; });
  // At 0.2 s the letter is halfway through growing in and the cell holds no button yet, so there
  // is nothing to give back and no event may be raised.
  TapCell(cell);
  EXPECT_EQ(removals, 0);
  EXPECT_EQ(Plays("plop2"), 0);
  // The ignored tap must not disturb the growth either: 0.5 s after the press the cell holds its
  // letter and button as usual.
  Seconds(0.3f);
  EXPECT_EQ(cell->GetTypingButton(), t);
  EXPECT_EQ(cell->DisplayedLetter(), "T");
}

TEST_F(Board, AnOfferedLetterDifferingOnlyInCaseNeverCompletesTheWord) {
  Play(R"({"level": 1, "image": "p.svg", "gridSize": {"x": 3, "y": 1}, "words": [
    {"word": "Cat", "letters": "CatCAT", "startPosition": {"x": 0, "y": 0}, "hint": "h"}]})");
  Select("Cat");
  // The letters offered include both a and A. The capital A goes into the middle cell and gives
  // "CAt", which must not match "Cat".
  Type({"C", "A", "t"});
  Seconds(0.5f);
  EXPECT_EQ(Plays("wrong"), 1);
  EXPECT_EQ(Plays("word_found"), 0);
  EXPECT_EQ(gameData().curentTyping, "CAt");
}

TEST_F(Board, ALetterStillGrowingWhenItsCellIsClearedLeavesTheCellFree) {
  Play(kCrossing);
  Select("TEN");
  Press("T");  // into (1,2), shared with ANT
  Seconds(0.1f);
  // The growth has its end still to come when the cell is cleared. If that end handed the button
  // to the cell anyway, the hidden cell would count as holding a letter.
  Select("ANT");  // clears (1,2) while the T is still growing in
  Seconds(0.6f);
  auto* shared = Cells("ANT")[2];
  EXPECT_FALSE(shared->gameObject()->activeSelf());
  EXPECT_EQ(shared->GetTypingButton(), nullptr) << "a cleared cell holds no button";
  Type({"A", "T"});
  Seconds(0.5f);
  EXPECT_EQ(shared->DisplayedLetter(), "T");
  EXPECT_EQ(Plays("word_found"), 1) << "the cleared cell takes a letter again";
}

// --- One cell's operations ---

TEST_F(Board, ACellShowsEachStatusAsSetUp) {
  Play(kCrossing);
  auto* cell = Cells("CAT")[0];
  // Read from the cell itself, so the expected ink follows the cell's own default colour.
  const auto ink = cell->DefaultTextColor.ToColor();
  struct Case {
    FieldLetterStatus status;
    bool shown;
    const char* text;
    engine::Color color;
    const char* background;  // sprite name; "" for the template's own
    bool collider;
  };
  // One cell goes through the statuses in turn, so Init has to set each property itself. Default
  // comes first, while the background has no sprite yet and reads as an empty name. The collider
  // is on only for Default, since letters that are given or found cannot be tapped out.
  for (const Case& c : {Case{FieldLetterStatus::Default, false, "", ink, "", true},
                        Case{FieldLetterStatus::Unlocked, true, "C", ink, "unlocked", false},
                        Case{FieldLetterStatus::Found, true, "C", engine::Color{1, 1, 1, 1}, "found", false}}) {
    SCOPED_TRACE(static_cast<int>(c.status));
    cell->Init("C", "00", c.status);
    EXPECT_EQ(cell->Status(), c.status);
    EXPECT_EQ(cell->gameObject()->activeSelf(), c.shown);
    EXPECT_EQ(cell->DisplayedLetter(), c.text);
    EXPECT_EQ(cell->LetterText->color.r, c.color.r);
    EXPECT_EQ(cell->LetterText->color.g, c.color.g);
    EXPECT_EQ(cell->LetterText->color.b, c.color.b);
    EXPECT_EQ(cell->BgImage->sprite ? cell->BgImage->sprite->name : "", c.background);
    EXPECT_EQ(cell->collider->enabled(), c.collider);
    EXPECT_EQ(cell->IsFoundOrUnlocked(), c.status != FieldLetterStatus::Default);
  }
}

TEST_F(Board, AFoundCellTurnsAtOnceHopsAfterItsDelayAndTurnsFoundHalfway) {
  Play(kCrossing);
  auto* cell = Cells("NOTE")[3];  // the shown E
  auto* object = cell->gameObject();
  const float base = object->position().y;
  // The argument is the cell's place in the wave: 3 places at 0.1 s each make the 0.3 s wait
  // before the lift.
  cell->PlayFoundAnimation(3);
  // The status changes at once, while the picture follows halfway through the turn, so code that
  // asks for the status does not wait for the animation.
  EXPECT_EQ(cell->Status(), FieldLetterStatus::Found);
  Frames(1);
  EXPECT_GT(object->transform.localEulerAngles.y, 0) << "the turn starts at once";
  Seconds(0.25f);
  EXPECT_EQ(object->position().y, base) << "the lift waits 0.3 s";
  Seconds(0.1f);
  EXPECT_GT(object->position().y, base);
  Seconds(0.05f);  // 0.45 s in
  EXPECT_EQ(cell->BgImage->sprite->name, "unlocked");
  Seconds(0.1f);
  EXPECT_EQ(cell->BgImage->sprite->name, "found");
  EXPECT_EQ(cell->LetterText->color.r, 1);
  Seconds(1.5f);
  EXPECT_NEAR(object->position().y, base, 1e-4f);
  // The angle may end on a whole turn instead of 0, so it is compared modulo 360.
  EXPECT_NEAR(std::fmod(object->transform.localEulerAngles.y, 360.0f), 0, 1e-3f);
  EXPECT_FALSE(engine::tween::IsTweening(object));
}

TEST_F(Board, AnUnlockRevealsTheLetterAndCallsBackOnceAfterOnePointTwoSeconds) {
  Play(kCrossing);
  auto* cell = Cells("CAT")[0];
  auto* object = cell->gameObject();
  // The neighbour is in the same row and at rest, so its height is the one this cell must return
  // to.
  const float base = Cells("CAT")[1]->gameObject()->position().y;
  int calls = 0;
  float heightAtCall = 0;
  cell->Unlock([&] {
    ++calls;
    heightAtCall = object->position().y;
  });
  EXPECT_TRUE(object->activeSelf());
  EXPECT_EQ(cell->Status(), FieldLetterStatus::Unlocked);
  EXPECT_EQ(cell->DisplayedLetter(), "C");
  EXPECT_EQ(cell->BgImage->sprite->name, "unlocked");
  EXPECT_FALSE(cell->collider->enabled());
  Seconds(0.6f);
  EXPECT_GT(object->position().y, base) << "lifted";
  Seconds(0.55f);
  // 0.6 + 0.55 = 1.15 s have passed, just short of the 1.2 s; the next 0.1 s crosses it.
  EXPECT_EQ(calls, 0);
  Seconds(0.1f);
  EXPECT_EQ(calls, 1);
  EXPECT_NEAR(heightAtCall, base, 1e-4f) << "back at its height first";
  Seconds(1);
  EXPECT_EQ(calls, 1);
}

TEST_F(Board, ARemovalLetsGoOfTheButtonAtOnceAndCallsBackOnceTheLetterIsGone) {
  Play(kCrossing);
  Select("CAT");
  Press("C");
  Seconds(0.45f);
  auto* cell = Cells("CAT")[0];
  ASSERT_NE(cell->GetTypingButton(), nullptr);
  int calls = 0;
  cell->RemoveFromField([&] {
    ++calls;
    EXPECT_FALSE(cell->gameObject()->activeSelf());
    EXPECT_EQ(cell->DisplayedLetter(), "");
    EXPECT_EQ(cell->gameObject()->transform.localScale.x, 1);
  });
  // The cell lets go before the shrink begins to play out, so from this moment it no longer counts
  // as holding a letter, even though the letter is still visible.
  EXPECT_EQ(cell->GetTypingButton(), nullptr);
  Seconds(0.45f);
  EXPECT_EQ(calls, 0);
  Seconds(0.1f);
  EXPECT_EQ(calls, 1);
  // On a cell without a typed letter the callback runs at once.
  cell->RemoveFromField([&] { ++calls; });
  // No frame runs between the second removal and this check, so the count of 2 proves the
  // immediate call.
  EXPECT_EQ(calls, 2);
}

// --- Letters that meet on one cell ---

// A bought letter for the one hidden cell of CAT, `frames` after the wrong
// letter typed there was tapped out (its shrink takes 30 frames).
class BoughtOverALeavingLetter : public Board, public ::testing::WithParamInterface<int> {};

// The danger is the end of the shrink: it hides the cell, empties its letter and sets the scale
// back to 1. Arriving after the purchase, it must not wipe out the bought A.
TEST_P(BoughtOverALeavingLetter, StaysShownAndCompletesTheWord) {
  Play(Cat(R"("00", "20")"));
  Select("CAT");
  auto* x = Press("X");
  Seconds(0.5f);
  ASSERT_EQ(Plays("wrong"), 1) << "CXT is checked and wrong";
  auto* cell = Cells("CAT")[1];
  TapCell(cell);
  ASSERT_FALSE(x->used);
  Frames(GetParam());
  // (1,0) is the only cell the level does not show, so the handler's random pick has just one
  // choice and the outcome is fixed.
  handler->UnlockLetter();
  // The player starts with 100 coins and a letter costs 10. The amount also proves that the
  // purchase went through and was not refused.
  ASSERT_EQ(save().coins, 90);
  Seconds(2.5f);
  EXPECT_TRUE(cell->gameObject()->activeSelf());
  EXPECT_EQ(cell->DisplayedLetter(), "A");
  EXPECT_EQ(cell->gameObject()->transform.localScale.x, 1);
  // The bought letter fills the word without a further press, so the purchase itself must lead to
  // the check.
  EXPECT_EQ(Plays("word_found"), 1);
  EXPECT_EQ(cell->Status(), FieldLetterStatus::Found);
  EXPECT_TRUE(panel->_usedButtons.empty());
}

// The shrink lasts 30 frames, so 29 buys just before its end and 31 just after, when the cell is
// already empty.
INSTANTIATE_TEST_SUITE_P(FramesAfterTheTap, BoughtOverALeavingLetter, ::testing::Values(0, 1, 12, 25, 29, 31));

// A letter bought for the cell a typed letter is growing into (or, 24
// frames on, already holds): the typed letter's button comes back.
class BoughtOverAnArrivingLetter : public Board, public ::testing::WithParamInterface<int> {};

TEST_P(BoughtOverAnArrivingLetter, GivesTheTypedLettersButtonBack) {
  Play(Cat(R"("00")"));  // A and T hidden
  Select("CAT");
  auto* x = Press("X");  // into (1,0)
  Frames(GetParam());
  // Two cells are hidden here and the handler might pick the other one, so the letter is announced
  // directly for column 1, row 0.
  BuyLetterAt("10");
  Seconds(2);
  auto* cell = Cells("CAT")[1];
  EXPECT_EQ(cell->Status(), FieldLetterStatus::Unlocked);
  EXPECT_EQ(cell->DisplayedLetter(), "A");
  EXPECT_TRUE(cell->gameObject()->activeSelf());
  // The X has lost its cell to the bought letter. If its button stayed used, the player could
  // neither see the letter nor get it back.
  EXPECT_FALSE(x->used);
  EXPECT_EQ(x->gameObject()->transform.localScale.x, 1);
  EXPECT_TRUE(panel->_usedButtons.empty());
  // With C given and A bought, T is the last letter, so this press also shows that the replaced X
  // no longer takes up a place.
  Press("T");
  Seconds(0.5f);
  EXPECT_EQ(Plays("word_found"), 1) << "the last empty cell takes its letter";
}

// Growing in takes 0.4 s, which is 24 frames: 23 is the last frame of growth, and from 24 on the
// cell holds its button.
INSTANTIATE_TEST_SUITE_P(FramesAfterThePress, BoughtOverAnArrivingLetter, ::testing::Values(0, 1, 12, 23, 24, 30));

TEST_F(Board, APressWithNoEmptyCellLeftIsRefusedAndItsButtonStaysFree) {
  Play(kCrossing);
  Select("CAT");
  auto* c = Press("C");
  Seconds(0.45f);
  auto* a = Press("A");  // growing into (1,0)
  TapCell(Cells("CAT")[0]);  // the C shrinks out for 0.5 s
  ASSERT_FALSE(c->used);
  // The T goes to (2,0) because (0,0) is still showing the C that is shrinking out and does not
  // count as empty.
  auto* t = Press("T");  // into (2,0)
  auto* x = Press("X");  // (0,0) still shows the leaving C
  ASSERT_NE(x, nullptr);
  EXPECT_FALSE(x->used);
  // The list keeps the order of the presses, with the C taken out when its letter was tapped.
  EXPECT_EQ(panel->_usedButtons, (std::vector<TypingButton*>{a, t}));
  Seconds(0.3f);
  EXPECT_EQ(x->gameObject()->transform.localScale.x, 1) << "the refused button never shrank";
  Seconds(0.3f);
  // 0.6 s after the tap the old C is gone, so (0,0) is empty again and the freed button can be
  // used a second time.
  Press("C");
  Seconds(0.5f);
  EXPECT_EQ(Plays("word_found"), 1);
}

// A buy while the last letter of a full word is growing in, `frames` after
// its press: the check is pending, and the purchase would buy nothing.
class BuyWhileTheCheckIsPending : public Board, public ::testing::WithParamInterface<int> {};

TEST_P(BuyWhileTheCheckIsPending, ChangesNothing) {
  Play(kCrossing);
  Select("CAT");
  int announced = 0;
  unlockedReward->Register([&](kelvash::ads::RewardTypeResponse) { ++announced; });
  Type({"C", "A", "T"});
  Frames(GetParam());
  // Neither call may take coins, raise the reward channel or play a sound: it is ignored outright
  // and not treated as a refusal.
  handler->UnlockLetter();
  handler->UnlockHint();
  EXPECT_EQ(save().coins, 100);
  EXPECT_EQ(announced, 0);
  EXPECT_EQ(Plays("unlock"), 0);
  EXPECT_EQ(Plays("wrong"), 0);
  EXPECT_FALSE(engine::tween::IsTweening(buyLetter)) << "no refusal shake";
  Seconds(0.5f);
  EXPECT_EQ(Plays("word_found"), 1);
  EXPECT_EQ(save().coins, 100);
  EXPECT_TRUE(gameData().unlockedHints->empty());
}

// The letters are pressed together and finish growing after 24 frames, so 23 is the last frame in
// which the check is still pending.
INSTANTIATE_TEST_SUITE_P(FramesAfterTheLastPress, BuyWhileTheCheckIsPending, ::testing::Values(0, 1, 12, 23));

TEST_F(Board, AfterAWrongFullWordIsCheckedALetterCanBeBoughtAgain) {
  Play(Cat(R"("00", "20")"));
  Select("CAT");
  Press("X");
  Seconds(0.45f);
  ASSERT_EQ(Plays("wrong"), 1);
  // The cell at (1,0) is occupied by the wrong X, but the purchase still goes there: the bought A
  // replaces the typed letter and completes CAT.
  handler->UnlockLetter();
  EXPECT_EQ(save().coins, 90);
  Seconds(2);
  EXPECT_EQ(Plays("word_found"), 1);
}

// Two quick purchases (or a purchase and the typed last letter) make a word
// found while a bought cell still hops: every cell still lands in its place.
struct HopCase {
  float gap;     // seconds between the first purchase and the last letter
  bool typed;    // the last letter is typed, not bought
};
// GoogleTest finds this function through the parameter's own namespace and uses it to name a case
// readably, such as "0.5 typed".
void PrintTo(const HopCase& c, std::ostream* os) { *os << c.gap << (c.typed ? " typed" : " bought"); }

class OverlappingHops : public Board, public ::testing::WithParamInterface<HopCase> {};

TEST_P(OverlappingHops, EveryCellEndsInItsGridPlace) {
  const auto& c = GetParam();
  Play(Cat(R"("00")"));
  Select("CAT");
  handler->UnlockLetter();
  Seconds(c.gap);
  if (c.typed) {
    // Which of the two hidden letters was bought depends on the random pick, so the board is asked
    // which cell is still hidden, and its right letter is pressed.
    for (auto* cell : Cells("CAT"))
      if (!cell->gameObject()->activeSelf()) Press(cell->RightLetter());
  } else {
    handler->UnlockLetter();
  }
  Seconds(4);
  EXPECT_EQ(Plays("word_found"), 1);
  for (auto* cell : Cells("CAT")) {
    const auto p = cell->gameObject()->transform.localPosition;
    // The key holds the column digit and then the row digit, so "10" gives x = 1 and y = 0.
    const int x = cell->Coords()[0] - '0', y = cell->Coords()[1] - '0';
    // Two overlapping lifts could leave a cell resting at a raised height; comparing with the grid
    // place itself catches that whatever the order of the animations.
    EXPECT_NEAR(p.x, field->CellScale * x, 1e-4f) << cell->Coords();
    EXPECT_NEAR(p.y, -field->CellScale * y, 1e-4f) << cell->Coords();
    EXPECT_FALSE(engine::tween::IsTweening(cell->gameObject())) << cell->Coords();
  }
}

// The gaps are all shorter than the 1.2 s an unlock takes, so the last letter comes while the
// first bought cell is still moving.
INSTANTIATE_TEST_SUITE_P(Gaps, OverlappingHops,
                         ::testing::Values(HopCase{0, false}, HopCase{0.05f, false}, HopCase{0.3f, false},
                                           HopCase{0.7f, false}, HopCase{1.0f, false}, HopCase{0.1f, true},
                                           HopCase{0.5f, true}, HopCase{0.9f, true}));

// --- Any sequence of presses, taps, purchases and selections ---

// Short random sequences played fast (a few frames apart), then every word
// is finished as a player would: select it, tap its typed letters out, press
// the right letters. Each seed replays the same game.
TEST_F(Board, EveryWordCanStillBeFinishedAfterAnyQuickSequence) {
  Play(kCrossing);
  constexpr int kSequences = 600;
  // Failures are collected as text so that the run goes through the remaining seeds and each entry
  // can carry the history that led to it.
  std::vector<std::string> failures;
  for (int seed = 1; seed <= kSequences; ++seed) {
    // Play has already built the board for the first seed.
    if (seed > 1) Replay();
    // A sequence has at most 14 purchases at 10 coins each, so a buy is not turned down for lack
    // of coins.
    save().coins = 100000;
    std::mt19937 pick(static_cast<unsigned>(seed));
    // The remainder is used instead of a standard distribution because distributions may give
    // different numbers in different library implementations, while mt19937 itself gives the same
    // ones everywhere.
    auto below = [&](int n) { return static_cast<int>(pick() % static_cast<unsigned>(n)); };
    const auto& words = gameData().currentLevel->words;
    std::string history;
    auto act = [&](const std::string& what) { history += what + " "; };
    auto selectAny = [&] {
      const auto& w = words[below(static_cast<int>(words.size()))]->word;
      act("select:" + w);
      Select(w);
    };
    // The sequence starts with a selection, so that the panel offers letters from the first step
    // on.
    selectAny();
    for (int step = 0; step < 14; ++step) {
      // Out of 100 rolls, 45 press a button, 25 tap a cell, 15 buy a letter, 7 select a word and 8
      // wait for up to 29 frames.
      const int roll = below(100);
      if (roll < 45) {
        // The longest letter list of this level has five letters. The other words offer four, so
        // the fifth button can be hidden, and a hidden button is not tapped.
        auto* b = panel->TypingButtons[below(5)];
        if (b->gameObject()->activeSelf()) {
          act("press:" + b->letter);
          world.Tap(b->gameObject());
        }
      } else if (roll < 70) {
        // Nothing is selected once a word has just been found, and then this step does nothing.
        if (auto word = gameData().selectedWord) {
          const auto& cells = Cells(word->word);
          auto* cell = cells[below(static_cast<int>(cells.size()))];
          act("tap:" + cell->Coords());
          // The tap is noted in the history even when the cell is hidden and receives none.
          if (cell->gameObject()->activeSelf()) TapCell(cell);
        }
      } else if (roll < 85) {
        act("buy");
        handler->UnlockLetter();
      } else if (roll < 92) {
        selectAny();
      } else {
        const int n = below(30);
        act("wait:" + std::to_string(n));
        Frames(n);
      }
      // The 0 to 7 frames between steps are far fewer than the 24 of a growing letter, so actions
      // regularly land in the middle of an animation.
      Frames(below(8));
    }
    // Three seconds outlast the growth, the shrink and the unlock, so what follows looks at a
    // board at rest.
    Seconds(3);

    // Settled: every used button's letter is in a cell of the selected word
    // (once a word is found its buttons go away with the selection).
    for (auto* b : gameData().selectedWord ? panel->_usedButtons : std::vector<TypingButton*>{}) {
      // A used button without a cell would be a letter the player has lost for good, since only
      // tapping its cell gives it back.
      bool placed = false;
      for (auto* cell : Cells(gameData().selectedWord->word)) placed = placed || cell->GetTypingButton() == b;
      if (!placed) failures.push_back(fmt::format("seed {}: button {} used with no letter on the board: {}", seed,
                                                  b->letter, history));
    }
    for (const auto& word : words) {
      if (GameData::Contains(gameData().wordsFound, word->word)) continue;
      // Tapping the selected word again changes nothing and would not clear it, so letters typed
      // into it have to be tapped out one by one below.
      if (gameData().selectedWord != word) Select(word->word);
      for (auto* cell : Cells(word->word))
        if (cell->GetTypingButton()) TapCell(cell);
      // The 0.5 s shrink must be over, because a cell whose letter is still leaving does not
      // accept a new one.
      Seconds(0.6f);
      for (auto* cell : Cells(word->word)) {
        // A pressed letter goes into the first empty cell, and that is the cell this loop has
        // reached: it walks in word order, and cells already filled are active and skipped.
        if (cell->gameObject()->activeSelf()) continue;
        for (auto* b : panel->TypingButtons)
          if (!b->used && b->letter == cell->RightLetter() && b->gameObject()->activeSelf()) {
            world.Tap(b->gameObject());
            break;
          }
      }
      Seconds(2);
      // If no free button showed a letter that was needed, nothing was pressed for its cell and
      // the word is reported here.
      if (!GameData::Contains(gameData().wordsFound, word->word))
        failures.push_back(fmt::format("seed {}: {} cannot be finished: {}", seed, word->word, history));
    }
    // By now every word should be complete, so every cell must be visible and at rest in its grid
    // place. A shared cell is looked at once for each of its words.
    for (auto& [word, cells] : field->wordsCells)
      for (auto* cell : cells) {
        const auto p = cell->gameObject()->transform.localPosition;
        const int x = cell->Coords()[0] - '0', y = cell->Coords()[1] - '0';
        if (!Near(p.x, field->CellScale * x) || !Near(p.y, -field->CellScale * y) || !cell->gameObject()->activeSelf())
          failures.push_back(fmt::format("seed {}: cell {} is not shown in its place: {}", seed, cell->Coords(), history));
      }
  }
  EXPECT_TRUE(failures.empty()) << failures.size() << " failure(s), the first:\n"
                                << (failures.empty() ? "" : failures.front());
  // The assertion message holds only the first failure; the full list goes to stderr.
  for (auto& f : failures) std::fprintf(stderr, "%s\n", f.c_str());
}

}  // namespace
