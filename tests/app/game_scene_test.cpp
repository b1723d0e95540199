// The authored "Game" scene played as a person plays it: the program's own
// scenes on a level written here, taps through the input layer at what is on
// screen, keys through the keyboard, 60 Hz frames.
#include "app/game_scenes.h"

#include "app/backend_setup.h"
#include "app/keyboard_focus.h"
#include "app/online_setup.h"
#include "app/shop_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/application.h"
#include "engine/audio.h"
#include "engine/draw_list.h"
#include "engine/graphics.h"
#include "engine/input.h"
#include "engine/prefs.h"
#include "engine/tween.h"
#include "engine/world.h"
#include "kelvash/audio/audio_manager.h"
#include "kelvash/game/crossword_field.h"
#include "kelvash/game/game_manager.h"
#include "kelvash/game/levels.h"
#include "kelvash/localization/localized_string.h"
#include "kelvash/game/typing_panel.h"
#include "kelvash/game/unlock_handler.h"
#include "kelvash/game/game_loader.h"
#include "kelvash/serialization/data_serializer.h"
#include "kelvash/serialization/database_manager.h"
#include "kelvash/serialization/save_manager.h"
#include "services/ads.h"
#include "services/backend_dependencies.h"
#include "services/remote_config.h"
#include "services/analytics.h"
#include "services/testing/recording_analytics.h"
#include "support/rest_backend.h"
#include "services/testing/scripted_auth.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using engine::GameObject;
using engine::Input;
using engine::Vec2;

constexpr float kFrame = 1.0f / 60;
constexpr const char* kSaveFile = "01bdf2e457674.bin";

// A level of one grid holding `words` (JSON objects), with `unlocked` keys.
std::string Level(int columns, int rows, const std::string& words, const std::string& unlocked = "") {
  return fmt::format(R"({{"locale": "en", "levels": [{{"level": 1, "image": "p.svg", "unlockedLetters": [{}],
    "gridSize": {{"x": {}, "y": {}}}, "words": [{}]}}]}})",
                     unlocked, columns, rows, words);
}

std::string Word(const std::string& word, const std::string& letters, int x, int y, bool vertical,
                 const std::string& hint = "h") {
  return fmt::format(R"({{"word": "{}", "letters": "{}", "startPosition": {{"x": {}, "y": {}}},
    "vertical": {}, "hint": "{}"}})",
                     word, letters, x, y, vertical ? "true" : "false", hint);
}

// `count` levels, each the one word CAT.
std::string OneWordLevels(int count) {
  std::string levels;
  for (int n = 1; n <= count; ++n)
    levels += fmt::format(R"({}{{"level": {}, "image": "p.svg", "gridSize": {{"x": 3, "y": 1}}, "words": [{}]}})",
                          n == 1 ? "" : ",", n, Word("CAT", "TCAX", 0, 0, false));
  return R"({"locale": "en", "levels": [)" + levels + "]}";
}

// CAT across from (0,0) and ANT down from (1,0), sharing the A.
std::string CatAndAnt(const std::string& unlocked = "") {
  return Level(3, 3, Word("CAT", "TCAX", 0, 0, false, "Purrs") + "," + Word("ANT", "ANTE", 1, 0, true, "Tiny worker"),
               unlocked);
}

class GameScene : public ::testing::Test {
 protected:
  void SetUp() override {
    world.input().SetScreenSize({720, 1280});
    data = tmp.path() / "data";
    content = tmp.path() / "content";
    fs::create_directories(data);
    fs::create_directories(content / "Assets/Data/Levels");
    fs::create_directories(content / "sounds");
    const fs::path shipped = KELVASH_CONTENT_DIR;
    fs::copy(shipped / "translations", content / "translations", fs::copy_options::recursive);
    fs::copy(shipped / "settings", content / "settings", fs::copy_options::recursive);
    fs::copy_file(shipped / "sounds/sounds.json", content / "sounds/sounds.json");
    // The levels' picture is one of the game's own, so nothing is downloaded.
    fs::create_directories(content / "Assets/Texture/Levels");
    fs::copy_file(shipped / "Assets/Texture/Levels/farm.svg", content / "Assets/Texture/Levels/p.svg");
    fs::copy(shipped / "Assets/Texture/Game", content / "Assets/Texture/Game", fs::copy_options::recursive);
    app::InstallHouseAds(installed, world, true);
    app::InstallEmbeddedBackend(installed, data);
    world.application().SetPersistentDataPath(data);
    world.application().SetContentPath(content);
    world.application().SetSystemLanguage(engine::SystemLanguage::English);
    engine::Prefs::Shared().OpenInMemory();
    assets->gameManagerReady->Register([this] { ++ready; });
    app::RegisterGameScenes(world, assets);
  }
  void TearDown() override {
    installed.Shutdown();
    services::SetAnalytics(nullptr);
    engine::Prefs::Shared().OpenInMemory();
  }

  // Opens the menu on `pack` with `coins` saved, waits for the game manager,
  // then presses play and lets the curtain's scene change happen.
  void Start(const std::string& pack, int coins = 0, const std::string& locale = "en",
             const std::function<void(kelvash::serialization::SaveData&)>& more = {}) {
    OpenOn(app::kMainMenuScene, pack, coins, 1, locale, more);
    if (HasFatalFailure()) return;
    // The menu's curtain lifts first; it takes the taps while it is shown.
    WaitForCurtain();
    ASSERT_TRUE(Tap("PlayButton"));
    for (int i = 0; i < 600 && !world.FindObjectOfType<CrosswordField>(); ++i) Frame();
    ASSERT_NE(world.FindObjectOfType<CrosswordField>(), nullptr) << "the game scene never opened";
    WaitForCurtain();
    field = world.FindObjectOfType<CrosswordField>();
    panel = world.FindObjectOfType<TypingPanel>(true);
    ASSERT_NE(panel, nullptr);
    ASSERT_FALSE(field->wordsCells.empty()) << "the board was not built";
  }

  // Writes `pack` and a save with `coins`, loads `scene` first and waits
  // for the game manager.
  void OpenOn(const char* scene, const std::string& pack, int coins, int level = 1, const std::string& locale = "en",
              const std::function<void(kelvash::serialization::SaveData&)>& more = {}) {
    fs::path packFile = content / "Assets/Data/Levels" / (locale + ".asset");
    std::FILE* f = std::fopen(packFile.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(pack.data(), 1, pack.size(), f);
    std::fclose(f);
    kelvash::serialization::SaveData saved;
    saved.currentLocale = locale;
    saved.coins = coins;
    saved.getGameData()->level = level;
    if (more) more(saved);
    kelvash::serialization::DataSerializer().Save(data / kSaveFile, saved);

    world.LoadSceneNow(scene);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ready == 0 && std::chrono::steady_clock::now() < deadline) {
      Frame();
      if (ready == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(ready, 0) << "the game manager never got ready";
  }

  void WaitForCurtain() {
    for (int i = 0; i < 200; ++i) {
      auto* curtain = world.FindObject("Curtain");
      if (!curtain || !curtain->activeInHierarchy()) return;
      Frame();
    }
    FAIL() << "the curtain never lifted";
  }

  // One frame as the platform runs it: a new round of input (keys and text
  // last one frame), the events, the step, and the frame shown, which the
  // next taps hit.
  void Frame(const std::function<void(Input&)>& events = {}) {
    app::SettleOutsideWork(world);
    auto& input = world.input();
    input.BeginFrame();
    if (events) events(input);
    world.Step(kFrame);
    shown.Build(world, input.screenSize());
    input.FrameShown(shown);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  void Seconds(float s) { Frames(static_cast<int>(s * 60 + 0.5f)); }

  GameObject* Find(const std::string& name) { return world.FindObject(name); }

  // A point of `o` where a tap reaches `o` itself (a finger avoids what lies
  // on top of part of it), or none when it is nowhere on screen.
  std::optional<Vec2> PointOn(GameObject* o) {
    const engine::DrawList& list = shown;
    std::optional<engine::ScreenRect> rect;
    for (auto& c : list.colliders)
      if (c.object == o) rect = c.rect;
    for (auto& i : list.items)
      if (!rect && i.object == o && i.interface) rect = i.rect;
    if (!rect) return std::nullopt;
    std::vector<Vec2> points{rect->center()};
    for (int i = 1; i < 60; ++i)
      for (int j = 1; j < 12; ++j) points.push_back({rect->x + rect->w * i / 60, rect->y + rect->h * j / 12});
    for (auto p : points) {
      GameObject* hit = list.InterfaceAt(p);
      if (hit) {
        while (hit && !hit->GetComponent<engine::Button>()) hit = hit->parent();
        if (!hit) hit = list.InterfaceAt(p);
      } else {
        hit = list.ColliderAt(p);
      }
      if (hit == o && world.input().HitTest(p) == o) return p;
    }
    return std::nullopt;
  }

  // A press and a release at `o`, then one frame.
  bool Tap(GameObject* o) {
    if (!o) {
      ADD_FAILURE() << "nothing to tap";
      return false;
    }
    auto p = PointOn(o);
    if (!p) {
      ADD_FAILURE() << o->name() << " cannot be tapped";
      return false;
    }
    Frame([p](Input& input) {
      input.PointerDown(Input::kMouse, *p);
      input.PointerUp(Input::kMouse, *p);
    });
    return true;
  }
  bool Tap(const std::string& name) { return Tap(Find(name)); }
  bool SelectWord(const std::string& word) { return Tap("Word_" + word); }
  // Taps the first free letter button showing `letter`.
  TypingButton* TapLetter(const std::string& letter) {
    // The panel of the scene loaded now: the next level builds a new one.
    panel = world.FindObjectOfType<TypingPanel>(true);
    if (!panel) {
      ADD_FAILURE() << "no typing panel";
      return nullptr;
    }
    for (auto* b : panel->TypingButtons)
      if (!b->used && b->letter == letter && b->gameObject()->activeInHierarchy()) {
        Tap(b->gameObject());
        return b;
      }
    ADD_FAILURE() << "no free letter button " << letter;
    return nullptr;
  }
  void TapLetters(const std::vector<std::string>& letters) {
    for (auto& l : letters) TapLetter(l);
  }
  void Key(engine::Key key) {
    Frame([key](Input& input) { input.KeyDown(key); });
  }
  void Type(const std::string& text) {
    Frame([&text](Input& input) { input.TextTyped(text); });
  }

  const std::vector<FieldCell*>& Cells(const std::string& word) { return field->wordsCells.at(word); }
  int Plays(const std::string& sound) {
    for (auto& s : kelvash::audio::AudioManager::Instance()->sounds)
      if (s.name == sound) return s.source->playCount();
    ADD_FAILURE() << "no sound " << sound;
    return -1;
  }
  kelvash::serialization::SaveData& save() {
    return *kelvash::serialization::SaveManager::Instance()->GetSavedData();
  }
  std::shared_ptr<kelvash::serialization::SaveData> OnDisk() {
    return kelvash::serialization::DataSerializer().Load(data / kSaveFile);
  }
  static std::vector<std::string> Texts(const kelvash::serialization::TextList& list) {
    std::vector<std::string> out;
    if (list)
      for (auto& t : *list) out.push_back(t ? std::string(*t) : std::string("<none>"));
    return out;
  }
  static bool Has(const kelvash::serialization::TextList& list, const std::string& text) {
    auto all = Texts(list);
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  GameData& state() { return *assets->levelData->Value(); }

  test::TempDir tmp;
  fs::path data, content;
  engine::Services installed;  // before the world: it ends after the scenes
  engine::World world;
  engine::DrawList shown;
  std::shared_ptr<app::GameAssets> assets = std::make_shared<app::GameAssets>();
  int ready = 0;
  CrosswordField* field = nullptr;
  TypingPanel* panel = nullptr;
};

// --- The board's squares ---

TEST_F(GameScene, EveryCellShowsItsSquareFromTheStartAndTheWrongWordFlashesRed) {
  Start(CatAndAnt());
  Frames(1);
  // CAT across and ANT down share the A: five cells, five squares, none typed yet.
  for (const char* name : {"Square_0_0", "Square_1_0", "Square_2_0", "Square_1_1", "Square_1_2"}) {
    auto* square = Find(name);
    ASSERT_NE(square, nullptr) << name;
    EXPECT_EQ(square->parent(), field->gameObject()) << name << " hangs under the board";
    EXPECT_TRUE(square->activeInHierarchy()) << name;
    EXPECT_TRUE(std::any_of(shown.items.begin(), shown.items.end(), [&](auto& i) { return i.object == square; }))
        << name << " is drawn";
  }
  EXPECT_EQ(Find("Square_0_1"), nullptr) << "no square where no word runs";

  ASSERT_TRUE(SelectWord("CAT"));
  TapLetters({"T", "C", "A"});
  Seconds(0.5f);
  ASSERT_EQ(Plays("wrong"), 1);
  const engine::Color red{224 / 255.0f, 90 / 255.0f, 90 / 255.0f, 1};
  for (auto* cell : Cells("CAT")) EXPECT_EQ(cell->BgImage->color, red) << "red while it shakes";
  Seconds(1.0f);
  for (auto* cell : Cells("CAT")) EXPECT_EQ(cell->BgImage->color, engine::Color{}) << "white once still";
}

// Every level of every bundled pack: each cell's square is drawn from the
// start, all of them inside the band between the picture card and the hint
// bar, at a size a finger can tell apart.
class PackBoards : public GameScene, public ::testing::WithParamInterface<const char*> {};

TEST_P(PackBoards, EverySquareIsShownFromTheStartInsideTheBoardBand) {
  const std::string locale = GetParam();
  const fs::path shipped = KELVASH_CONTENT_DIR;
  const fs::path pack = shipped / "Assets/Data/Levels" / (locale + ".asset");
  fs::copy_file(pack, content / "Assets/Data/Levels" / (locale + ".asset"));
  fs::copy(shipped / "Assets/Texture/Levels", content / "Assets/Texture/Levels",
           fs::copy_options::recursive | fs::copy_options::skip_existing);
  std::ifstream in(pack);
  const auto levels = nlohmann::json::parse(in).at("levels");
  kelvash::serialization::SaveData saved;
  saved.currentLocale = locale;
  kelvash::serialization::DataSerializer().Save(data / kSaveFile, saved);
  world.LoadSceneNow(app::kMainMenuScene);
  for (int i = 0; i < 2000 && ready == 0; ++i) {
    Frame();
    if (ready == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GT(ready, 0);
  constexpr float kTop = 470, kBottom = 930, kSmallest = 36;  // ten rows fill the band
  for (const auto& level : levels) {
    const int number = level.at("level");
    save().getGameData()->level = number;
    // As the menu's play button does: the saved level is read, the scene opens.
    GameManager::Instance()->Play();
    CrosswordField* board = nullptr;
    for (int i = 0; i < 10 && !(board && board->_level && board->_level->level == number); ++i) {
      Frame();
      board = world.FindObjectOfType<CrosswordField>();
    }
    ASSERT_TRUE(board && board->_level) << locale << " level " << number;
    ASSERT_EQ(board->_level->level, number);
    Frame();
    std::set<std::string> cells;
    for (const auto& word : level.at("words")) {
      const int x = word.at("startPosition").at("x"), y = word.at("startPosition").at("y");
      const bool down = word.value("vertical", false);
      const auto length = kelvash::game::CharacterCount(word.at("word").get<std::string>());
      for (int k = 0; k < static_cast<int>(length); ++k)
        cells.insert(fmt::format("Square_{}_{}", x + (down ? 0 : k), y + (down ? k : 0)));
    }
    int squares = 0;
    for (const auto& item : shown.items) {
      const auto& name = item.object->name();
      if (name.rfind("Square_", 0) != 0 && name.rfind("Word_", 0) != 0) continue;
      const auto& r = item.rect;
      const std::string where = fmt::format("{} level {} {} at [{:.0f}, {:.0f}, {:.0f}, {:.0f}]", locale, number,
                                            name, r.x, r.y, r.w, r.h);
      EXPECT_TRUE(r.y >= kTop && r.y + r.h <= kBottom && r.x >= 0 && r.x + r.w <= 720) << where;
      if (name[0] != 'S') continue;
      ++squares;
      EXPECT_TRUE(cells.count(name)) << where << " is no cell of the level";
      EXPECT_GE(r.w, kSmallest) << where;
    }
    EXPECT_EQ(squares, static_cast<int>(cells.size())) << locale << " level " << number << ": one square a cell";
  }
}

INSTANTIATE_TEST_SUITE_P(Packs, PackBoards,
                         ::testing::Values("en", "fr", "de", "es", "it", "pt", "nl", "da", "no", "se", "tr", "ru",
                                           "jp", "ar"));

// --- Playing by taps ---

TEST_F(GameScene, ALevelIsPlayedToItsLastWordByTaps) {
  Start(CatAndAnt());
  EXPECT_TRUE(Find("Prompt"));
  EXPECT_FALSE(Find("TypingPanel")) << "no word selected yet";
  ASSERT_TRUE(SelectWord("CAT"));
  ASSERT_TRUE(Find("TypingPanel"));
  EXPECT_FALSE(Find("Prompt"));
  EXPECT_EQ(Find("HintText"), nullptr) << "the hint is not bought";
  EXPECT_TRUE(Find("BuyHintButton"));
  std::vector<std::string> shown;
  for (int i = 0; i < 4; ++i) shown.push_back(Find("Letter_" + std::to_string(i))->FindChild("Label")->GetComponent<engine::Text>()->text);
  EXPECT_EQ(shown, (std::vector<std::string>{"T", "C", "A", "X"}));
  EXPECT_EQ(Find("Letter_4"), nullptr);

  TapLetters({"C", "A", "T"});
  Seconds(0.5f);
  EXPECT_EQ(Plays("word_found"), 1);
  EXPECT_EQ(Plays("plop"), 3);
  EXPECT_TRUE(Find("Prompt")) << "back to no selection";
  EXPECT_FALSE(Find("TypingPanel"));
  EXPECT_EQ(Texts(OnDisk()->getGameData()->wordsFound), std::vector<std::string>{"CAT"});

  ASSERT_TRUE(SelectWord("ANT"));
  TapLetters({"N", "T"});
  Seconds(0.5f);
  EXPECT_EQ(Plays("word_found"), 2);
  for (auto* c : Cells("ANT")) EXPECT_EQ(c->Status(), FieldLetterStatus::Found) << c->Coords();
  // The last word ends the level: the next one is saved, with a clean play state.
  EXPECT_EQ(OnDisk()->getGameData()->level, 2);
  EXPECT_TRUE(Texts(OnDisk()->getGameData()->wordsFound).empty());
}

// Each row of the letter buttons a word offers is centred in the layout, a
// short second row too, also where the layout sits in the middle of a
// landscape window.
TEST_F(GameScene, EachRowOfLetterButtonsIsCentredInTheLayout) {
  world.input().SetScreenSize({1280, 720});
  Start(Level(3, 3, Word("CAT", "TCAX", 0, 0, false) + "," + Word("ANT", "ANTEBCDFGH", 1, 0, true)));
  // The middle of each row of shown buttons, and its top.
  auto rows = [&] {
    std::map<float, std::pair<float, float>> spans;  // top -> left, right
    for (auto* b : panel->TypingButtons) {
      if (!b->gameObject()->activeInHierarchy()) continue;
      for (auto& item : shown.items)
        if (item.object == b->gameObject() && item.kind == engine::DrawKind::Image) {
          const float top = std::round(item.rect.y);
          auto [it, fresh] = spans.try_emplace(top, item.rect.x, item.rect.x + item.rect.w);
          if (!fresh) it->second = {std::min(it->second.first, item.rect.x),
                                    std::max(it->second.second, item.rect.x + item.rect.w)};
        }
    }
    std::vector<float> middles;
    for (auto& [top, span] : spans) middles.push_back((span.first + span.second) / 2);
    return middles;
  };
  ASSERT_TRUE(SelectWord("CAT"));
  Seconds(0.5f);
  auto middles = rows();
  ASSERT_EQ(middles.size(), 1u) << "four letters, one row";
  EXPECT_NEAR(middles[0], 640, 0.5f);
  ASSERT_TRUE(SelectWord("ANT"));
  Seconds(0.5f);
  middles = rows();
  ASSERT_EQ(middles.size(), 2u) << "ten letters: seven and three";
  EXPECT_NEAR(middles[0], 640, 0.5f);
  EXPECT_NEAR(middles[1], 640, 0.5f) << "the short second row is centred too";
  ASSERT_TRUE(SelectWord("CAT"));
  Seconds(0.5f);
  middles = rows();
  ASSERT_EQ(middles.size(), 1u);
  EXPECT_NEAR(middles[0], 640, 0.5f) << "a shorter word again: its row centred again";
  TapLetters({"C", "A", "T"});
  Seconds(0.5f);
  EXPECT_TRUE(Has(OnDisk()->getGameData()->wordsFound, "CAT")) << "the moved buttons take their taps";
}

TEST_F(GameScene, AWrongWordPlaysWrongAndATappedLetterComesBackToItsButton) {
  Start(CatAndAnt());
  ASSERT_TRUE(SelectWord("CAT"));
  auto* a = TapLetter("A");
  TapLetters({"C", "T"});
  Seconds(0.5f);
  EXPECT_EQ(Plays("wrong"), 1);
  EXPECT_EQ(Plays("word_found"), 0);
  Seconds(0.9f);  // the shake is over
  auto* first = Cells("CAT")[0];
  ASSERT_EQ(first->DisplayedLetter(), "A");
  ASSERT_EQ(first->GetTypingButton(), a);
  EXPECT_EQ(a->gameObject()->transform.localScale.x, 0);

  ASSERT_TRUE(Tap(first->gameObject()));
  EXPECT_EQ(Plays("plop2"), 1);
  EXPECT_FALSE(a->used);
  Seconds(0.2f);
  EXPECT_EQ(a->gameObject()->transform.localScale.x, 1) << "grown back over 0.2 s";
  Seconds(0.35f);
  EXPECT_FALSE(first->gameObject()->activeSelf());
  EXPECT_EQ(state().curentTyping, "CT");

  TapLetter("X");  // the first empty cell is the first one again
  Seconds(0.5f);
  EXPECT_EQ(first->DisplayedLetter(), "X");
  EXPECT_EQ(Plays("wrong"), 2) << "\"XCT\" is still wrong";
}

// --- Buying a letter ---

struct LetterCase {
  const char* name;
  const char* unlocked;             // the level's shown cells
  std::vector<std::string> typed;   // letters typed into CAT first
  bool completes;
  float completesAfter;             // seconds after the purchase
};
void PrintTo(const LetterCase& c, std::ostream* os) { *os << c.name; }

class BoughtLetter : public GameScene, public ::testing::WithParamInterface<LetterCase> {};

TEST_P(BoughtLetter, IsPaidSavedAnnouncedAndRevealed) {
  const auto& c = GetParam();
  auto recording = std::make_shared<services::RecordingAnalytics>();
  services::SetAnalytics(recording);
  Start(CatAndAnt(c.unlocked), 100);
  ASSERT_TRUE(SelectWord("CAT"));
  TapLetters(c.typed);
  Seconds(0.5f);
  std::vector<TypingButton*> typedButtons;
  for (auto* cell : Cells("CAT"))
    if (cell->GetTypingButton()) typedButtons.push_back(cell->GetTypingButton());
  ASSERT_EQ(typedButtons.size(), c.typed.size());
  const int plop2 = Plays("plop2");
  std::vector<std::string> announced;
  assets->unlockedReward->Register([&](kelvash::ads::RewardTypeResponse r) {
    EXPECT_EQ(Plays("unlock"), 0) << "listeners run before \"unlock\" plays";
    EXPECT_EQ(r.rewardType, kelvash::ads::RewardType::UnlockRandomLetter);
    EXPECT_EQ(r.amount, 0);
    EXPECT_EQ(save().coins, 90) << "paid and saved before the announcement";
    announced.push_back(r.coords);
  });
  recording->Clear();

  ASSERT_TRUE(Tap("BuyLetterButton"));
  ASSERT_EQ(announced.size(), 1u);
  const std::string key = announced[0];
  auto cells = Cells("CAT");
  auto it = std::find_if(cells.begin(), cells.end(), [&](FieldCell* cell) { return cell->Coords() == key; });
  ASSERT_NE(it, cells.end()) << key << " is not a cell of CAT";
  FieldCell* cell = *it;
  EXPECT_EQ(save().coins, 90);
  EXPECT_EQ(OnDisk()->coins, 90);
  EXPECT_TRUE(Has(OnDisk()->getGameData()->unlockedCells, key));
  EXPECT_EQ(Plays("unlock"), 1);
  EXPECT_EQ(Plays("wrong"), c.typed.empty() ? 0 : 1);
  // The spend event goes straight to the analytics service.
  std::vector<services::RecordedEvent> spends;
  for (auto& e : recording->Events())
    if (e.name == services::analytics_names::kEventSpendVirtualCurrency) spends.push_back(e);
  ASSERT_EQ(spends.size(), 1u);
  EXPECT_EQ(spends[0].parameters,
            (std::vector<services::AnalyticsParameter>{{"item_name", std::string("unlock_random_letter")},
                                                       {"value", std::int64_t{10}},
                                                       {"virtual_currency_name", std::string("coins")},
                                                       {"level", std::int64_t{1}}}));

  if (!c.typed.empty()) {
    // The wrong letter leaves first and its button comes back.
    EXPECT_EQ(Plays("plop2"), plop2 + 1);
    EXPECT_FALSE(typedButtons[0]->used);
    Seconds(0.45f);
    EXPECT_EQ(cell->Status(), FieldLetterStatus::Default) << "revealed only once the letter is out";
    Seconds(0.1f);
  }
  EXPECT_EQ(cell->Status(), FieldLetterStatus::Unlocked);
  EXPECT_EQ(cell->DisplayedLetter(), cell->RightLetter());
  EXPECT_TRUE(cell->gameObject()->activeSelf());
  if (c.completes) {
    // Back from the start so the wait counts from the purchase.
    const float waited = c.typed.empty() ? 0 : 0.55f;
    Seconds(c.completesAfter - waited - 0.1f);
    EXPECT_EQ(Plays("word_found"), 0) << "the check waits for the unlock animation";
    Seconds(0.2f);
    EXPECT_EQ(Plays("word_found"), 1);
    EXPECT_TRUE(Has(OnDisk()->getGameData()->wordsFound, "CAT"));
    Seconds(1.5f);  // the found hop of the last cell takes 1.2 s
  } else {
    Seconds(1.5f);
    EXPECT_EQ(Plays("word_found"), 0);
    EXPECT_EQ(state().selectedWord->word, "CAT");
    EXPECT_EQ(state().curentTyping, cell->RightLetter());
  }
  // Every cell is back on its place of the grid once the animations are over.
  for (auto* each : Cells("CAT")) {
    const auto p = each->gameObject()->transform.localPosition;
    const int x = each->Coords()[0] - '0', y = each->Coords()[1] - '0';
    EXPECT_NEAR(p.x, field->CellScale * x, 1e-4f) << each->Coords();
    EXPECT_NEAR(p.y, -field->CellScale * y, 1e-4f) << each->Coords();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoughtLetter,
    ::testing::Values(LetterCase{"OneOfThreeHiddenCells", "", {}, false, 0},
                      LetterCase{"TheOnlyMissingLetterCompletesTheWord", R"("00", "20")", {}, true, 1.2f},
                      LetterCase{"AWrongLetterMakesWayThenTheWordCompletes", R"("00", "20")", {"X"}, true, 1.7f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameScene, AWordCompletedByABoughtLetterAfterItLostTheSelectionIsFoundWhenSelectedAgain) {
  Start(CatAndAnt(R"("00", "20")"), 100);
  ASSERT_TRUE(SelectWord("CAT"));
  ASSERT_TRUE(Tap("BuyLetterButton"));  // the A, CAT's last hidden letter
  Seconds(0.3f);
  ASSERT_TRUE(SelectWord("ANT"));  // before the reveal ends and checks
  Seconds(1.5f);
  EXPECT_EQ(Plays("word_found"), 0);
  ASSERT_TRUE(SelectWord("CAT"));
  EXPECT_EQ(Plays("word_found"), 1) << "nothing is left to type: the word is complete";
  EXPECT_TRUE(Has(OnDisk()->getGameData()->wordsFound, "CAT"));
  EXPECT_EQ(state().selectedWord, nullptr);
}

TEST_F(GameScene, AWordWhoseEveryCellIsShownIsFoundWhenSelected) {
  Start(CatAndAnt(R"("00", "10", "20")"), 100);
  ASSERT_TRUE(SelectWord("CAT"));
  EXPECT_EQ(Plays("word_found"), 1);
  EXPECT_TRUE(Has(save().getGameData()->wordsFound, "CAT"));

  // Nothing is left to buy in a word that shows every letter: refused, free, no shop.
  for (auto& w : state().currentLevel->words)
    if (w->word == "CAT") state().selectedWord = w;
  world.FindObjectOfType<UnlockHandler>(true)->UnlockLetter();
  EXPECT_EQ(Plays("wrong"), 1);
  EXPECT_EQ(Plays("unlock"), 0);
  Seconds(0.3f);
  EXPECT_EQ(save().coins, 100);
  EXPECT_EQ(Find("ShopModal"), nullptr);
}

// --- Buying the hint ---

TEST_F(GameScene, ABoughtHintShrinksTheButtonForASecondThenShowsTheHint) {
  Start(CatAndAnt(), 60);
  ASSERT_TRUE(SelectWord("CAT"));
  auto* button = Find("BuyHintButton");
  ASSERT_TRUE(Tap(button));
  EXPECT_EQ(save().coins, 35);
  EXPECT_EQ(Texts(OnDisk()->getGameData()->unlockedHints), std::vector<std::string>{"CAT"});
  EXPECT_EQ(Plays("unlock"), 1);
  Seconds(0.5f);
  EXPECT_TRUE(button->activeSelf());
  EXPECT_GT(button->transform.localScale.x, 0.05f);
  EXPECT_LT(button->transform.localScale.x, 0.95f);
  EXPECT_EQ(Find("HintText"), nullptr);
  Seconds(0.55f);
  EXPECT_FALSE(button->activeSelf());
  EXPECT_EQ(button->transform.localScale.x, 1);
  auto* hint = Find("HintText");
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->GetComponent<engine::Text>()->text, "Purrs");

  // Another word has no hint bought; coming back shows CAT's at once.
  ASSERT_TRUE(SelectWord("ANT"));
  EXPECT_TRUE(button->activeSelf());
  EXPECT_EQ(Find("HintText"), nullptr);
  ASSERT_TRUE(SelectWord("CAT"));
  EXPECT_FALSE(button->activeSelf());
  ASSERT_NE(Find("HintText"), nullptr);

  // A second purchase of the same hint is refused and costs nothing.
  world.FindObjectOfType<UnlockHandler>()->UnlockHint();
  EXPECT_EQ(Plays("wrong"), 1);
  EXPECT_EQ(save().coins, 35);
  Seconds(0.3f);
  EXPECT_FALSE(Find("ShopModal"));
}

TEST_F(GameScene, TheHintAndItsButtonAreOfferedOnlyWhileAWordIsSelected) {
  Start(CatAndAnt(), 100);
  auto shown = [this] {
    return std::vector<bool>{Find("BuyHintButton") != nullptr, Find("HintText") != nullptr,
                             Find("BuyLetterButton") != nullptr, Find("Prompt") != nullptr};
  };
  EXPECT_EQ(shown(), (std::vector<bool>{false, false, false, true})) << "at start";
  ASSERT_TRUE(SelectWord("CAT"));
  EXPECT_EQ(shown(), (std::vector<bool>{true, false, true, false})) << "CAT selected";
  ASSERT_TRUE(Tap("BuyHintButton"));
  Seconds(1.1f);
  EXPECT_EQ(shown(), (std::vector<bool>{false, true, true, false})) << "CAT's hint bought";
  TapLetters({"C", "A", "T"});
  Seconds(0.5f);
  ASSERT_EQ(Plays("word_found"), 1);
  EXPECT_EQ(shown(), (std::vector<bool>{false, false, false, true})) << "CAT found";
}

TEST_F(GameScene, SwitchingWordsWhileABoughtHintAnimatesShowsTheNewWordsOwnState) {
  Start(CatAndAnt(), 100);
  ASSERT_TRUE(SelectWord("CAT"));
  ASSERT_TRUE(Tap("BuyHintButton"));
  Seconds(0.3f);
  ASSERT_TRUE(SelectWord("ANT"));  // its hint is not bought
  Seconds(1.0f);
  auto* button = Find("BuyHintButton");
  ASSERT_NE(button, nullptr) << "ANT's hint can still be bought";
  EXPECT_EQ(button->transform.localScale.x, 1);
  EXPECT_EQ(Find("HintText"), nullptr) << "ANT's hint is not shown for free";
  EXPECT_EQ(save().coins, 75);
}

// --- Paying ---

struct PaymentCase {
  const char* name;
  const char* button;  // what the player taps
  const char* unlocked;
  int coins;
  int coinsAfter;
  bool wrong;  // refused with "wrong" and the shake
  bool shop;   // the shop opens 0.2 s later
  const char* item = "";  // the spend event's item name when paid
  int price = 0;
};
void PrintTo(const PaymentCase& c, std::ostream* os) { *os << c.name; }

class Payment : public GameScene, public ::testing::WithParamInterface<PaymentCase> {};

TEST_P(Payment, ChargesExactlyThePriceOrRefuses) {
  const auto& c = GetParam();
  auto recording = std::make_shared<services::RecordingAnalytics>();
  services::SetAnalytics(recording);
  Start(CatAndAnt(c.unlocked), c.coins);
  ASSERT_TRUE(SelectWord("CAT"));
  recording->Clear();
  int announced = 0;
  assets->unlockedReward->Register([&](kelvash::ads::RewardTypeResponse) { ++announced; });
  auto* handlerObject = Find("BuyLetterButton");
  ASSERT_NE(handlerObject, nullptr);
  const float restX = handlerObject->position().x;
  float leftmost = restX;

  ASSERT_TRUE(Tap(c.button));
  EXPECT_EQ(save().coins, c.coinsAfter);
  EXPECT_EQ(OnDisk()->coins, c.coinsAfter);
  EXPECT_EQ(Plays("wrong"), c.wrong ? 1 : 0);
  EXPECT_EQ(Plays("unlock"), c.wrong ? 0 : 1);
  EXPECT_EQ(announced, c.wrong ? 0 : 1);
  EXPECT_EQ(engine::tween::IsTweening(handlerObject), c.wrong) << "the refusal shakes the buy button";
  std::vector<services::RecordedEvent> spends;
  for (auto& e : recording->Events())
    if (e.name == services::analytics_names::kEventSpendVirtualCurrency) spends.push_back(e);
  if (c.wrong) {
    EXPECT_TRUE(spends.empty());
  } else {
    ASSERT_EQ(spends.size(), 1u);
    EXPECT_EQ(spends[0].parameters, (std::vector<services::AnalyticsParameter>{
                                        {"item_name", std::string(c.item)},
                                        {"value", std::int64_t{c.price}},
                                        {"virtual_currency_name", std::string("coins")},
                                        {"level", std::int64_t{1}}}));
  }
  Seconds(0.1f);
  EXPECT_EQ(Find("ShopModal"), nullptr) << "not before 0.2 s";
  Seconds(0.15f);
  EXPECT_EQ(Find("ShopModal") != nullptr, c.shop);
  EXPECT_EQ(save().coins, c.coinsAfter);
  for (int i = 0; i < 40; ++i) {
    Frames(1);
    leftmost = std::min(leftmost, handlerObject->position().x);
  }
  if (c.wrong) {
    EXPECT_NEAR(leftmost, -0.1f, 1e-3f) << "shaken to x -0.1";
  }
  EXPECT_NEAR(handlerObject->position().x, restX, 1e-4f) << "and back";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Payment,
    ::testing::Values(PaymentCase{"NineCoinsForALetter", "BuyLetterButton", "", 9, 9, true, true},
                      PaymentCase{"TwentyFourCoinsForAHint", "BuyHintButton", "", 24, 24, true, true},
                      PaymentCase{"ExactlyTheLetterPrice", "BuyLetterButton", "", 10, 0, false, false, "unlock_random_letter", 10},
                      PaymentCase{"ExactlyTheHintPrice", "BuyHintButton", "", 25, 0, false, false, "unlock_hint", 25},
                      PaymentCase{"ExactlyTheLetterPriceWithOneLetterLeft", "BuyLetterButton", R"("00", "20")", 10,
                                  0, false, false, "unlock_random_letter", 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameScene, APurchaseWithNoWordSelectedDoesNothingUnlessCoinsAreShort) {
  Start(CatAndAnt(), 100);
  auto* handler = world.FindObjectOfType<UnlockHandler>(true);
  ASSERT_NE(handler, nullptr);
  handler->UnlockLetter();
  handler->UnlockHint();
  Seconds(0.3f);
  EXPECT_EQ(save().coins, 100);
  EXPECT_EQ(Plays("wrong"), 0);
  EXPECT_EQ(Plays("unlock"), 0);
  EXPECT_EQ(Find("ShopModal"), nullptr);

  save().coins = 5;
  handler->UnlockLetter();
  EXPECT_EQ(Plays("wrong"), 1);
  Seconds(0.25f);
  EXPECT_NE(Find("ShopModal"), nullptr) << "short coins open the shop even with no word selected";
  EXPECT_EQ(save().coins, 5);
}

// --- The curtain, the shop panel and the back key in the authored scene ---

TEST_F(GameScene, TheBackKeyClosesTheOpenShopOrElseGoesHomeBehindTheCurtain) {
  Start(CatAndAnt(), 5);
  ASSERT_TRUE(SelectWord("CAT"));
  Seconds(0.3f);
  ASSERT_TRUE(Tap("BuyLetterButton"));  // short of coins: the shop opens
  Seconds(0.6f);
  auto* shop = Find("ShopModal");
  ASSERT_NE(shop, nullptr);
  auto* content = shop->FindChild("Content");
  EXPECT_NEAR(content->transform.localScale.x, 1, 1e-4f) << "opened with its animation";

  Key(engine::Key::Back);
  Seconds(0.3f);
  EXPECT_EQ(Find("ShopModal"), nullptr) << "the first press closes the panel";
  EXPECT_EQ(world.activeScene()->name(), app::kGameScene);
  EXPECT_EQ(Find("Curtain"), nullptr) << "and nothing else";

  Key(engine::Key::Back);
  Seconds(0.5f);
  auto* curtain = Find("Curtain");
  ASSERT_NE(curtain, nullptr) << "with no panel open the curtain falls";
  EXPECT_EQ(world.activeScene()->name(), app::kGameScene);
  Seconds(0.7f);
  EXPECT_EQ(world.activeScene()->name(), app::kMainMenuScene) << "home once the curtain is down";
  EXPECT_NE(Find("PlayButton"), nullptr);
}

TEST_F(GameScene, TheMusicThemeLoopsThroughTheMusicGroup) {
  Start(CatAndAnt(), 100);
  auto* audio = kelvash::audio::AudioManager::Instance();
  const kelvash::audio::Sound* theme = nullptr;
  for (auto& sound : audio->sounds)
    if (sound.name == "music_theme") theme = &sound;
  ASSERT_NE(theme, nullptr);
  auto* source = theme->source.get();
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(source->loop);
  EXPECT_GE(source->playCount(), 1);
  ASSERT_NE(source->outputAudioMixerGroup, nullptr);
  EXPECT_EQ(source->outputAudioMixerGroup->name, "music");
  // The music volume acts on that group.
  audio->ChangeVolume(1, 0);
  EXPECT_LT(audio->mixer->GroupAttenuation(*source->outputAudioMixerGroup), -40);
  audio->ChangeVolume(1, 1);
  EXPECT_NEAR(audio->mixer->GroupAttenuation(*source->outputAudioMixerGroup), 0, 1e-3);
}

TEST_F(GameScene, TheHomeButtonGoesToTheMenuAfterASecondOfCurtain) {
  Start(CatAndAnt(), 100);
  ASSERT_TRUE(Tap("HomeButton"));
  Seconds(0.9f);
  EXPECT_EQ(world.activeScene()->name(), app::kGameScene);
  Seconds(0.3f);
  EXPECT_EQ(world.activeScene()->name(), app::kMainMenuScene);
}

// --- Words of any script ---

struct ScriptCase {
  const char* name;
  const char* word;
  const char* letters;
  std::vector<std::string> taps;
  const char* typed;  // the same word from the keyboard, in lower case where the script has one
};
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class Script : public GameScene, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(Script, AWordIsPlayedByTapsCharacterByCharacter) {
  const auto& c = GetParam();
  Start(Level(5, 1, Word(c.word, c.letters, 0, 0, false)));
  ASSERT_EQ(Cells(c.word).size(), c.taps.size()) << "one cell a character";
  ASSERT_TRUE(SelectWord(c.word));
  TapLetters(c.taps);
  Seconds(0.5f);
  EXPECT_EQ(Plays("word_found"), 1);
  // The level's only word ends it: the saved level moves on.
  EXPECT_EQ(OnDisk()->getGameData()->level, 2);
}

TEST_P(Script, AWordIsTypedOnTheKeyboardWhateverItsCase) {
  const auto& c = GetParam();
  Start(Level(5, 1, Word(c.word, c.letters, 0, 0, false)));
  ASSERT_TRUE(SelectWord(c.word));
  Type(c.typed);
  Seconds(0.5f);
  EXPECT_EQ(Plays("word_found"), 1);
  EXPECT_EQ(save().getGameData()->level, 2);
}

INSTANTIATE_TEST_SUITE_P(Words, Script,
                         ::testing::Values(ScriptCase{"Latin", "CAT", "TACX", {"C", "A", "T"}, "cat"},
                                           ScriptCase{"Accents", "ÉTÉ", "TÉXÉ", {"É", "T", "É"}, "été"},
                                           ScriptCase{"Cyrillic", "МОРЕ", "ЕМОРЯ", {"М", "О", "Р", "Е"}, "море"},
                                           ScriptCase{"Kana", "ねこ", "こねの", {"ね", "こ"}, "ねこ"},
                                           ScriptCase{"Arabic", "قمر", "رمقب", {"ق", "م", "ر"}, "قمر"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The end of a level ---

class EndOfLevel : public GameScene {
 protected:
  void FinishCat() {
    ASSERT_TRUE(SelectWord("CAT"));
    TapLetters({"C", "A", "T"});
    Seconds(0.5f);
  }
  // The object at `path`: a named object, then child names below it.
  GameObject* At(const std::string& path) {
    size_t from = path.find('/');
    GameObject* o = Find(path.substr(0, from));
    while (o && from != std::string::npos) {
      const size_t to = path.find('/', from + 1);
      o = o->FindChild(path.substr(from + 1, to == std::string::npos ? std::string::npos : to - from - 1));
      from = to;
    }
    return o;
  }
  std::string TextOf(const std::string& path) {
    auto* o = At(path);
    if (!o) return "<none>";
    if (auto* t = o->GetComponent<engine::Text>()) return t->text;
    if (auto* label = o->FindChild("Label")) return label->GetComponent<engine::Text>()->text;
    return "<no text>";
  }
  bool Shown(const std::string& path) {
    auto* o = At(path);
    return o && o->activeInHierarchy();
  }
  // The house ad over the window, sat through to the end of its countdown and closed.
  void WatchAd() {
    auto* overlay = Find("AdOverlay");
    ASSERT_NE(overlay, nullptr) << "no ad came up";
    Seconds(5.5f);
    ASSERT_TRUE(Tap(overlay->FindChild("CloseButton")));
    Seconds(0.5f);
  }
};

TEST_F(EndOfLevel, TheLastWordPaysAdvancesAnimatesAndTheNextButtonPlaysTheNextLevel) {
  Start(OneWordLevels(2), 100);
  const float topBefore = Find("GameTop")->position().y;
  FinishCat();
  EXPECT_EQ(OnDisk()->getGameData()->level, 2);
  EXPECT_EQ(OnDisk()->coins, 105);
  ASSERT_TRUE(Shown("EndPanel/Content"));
  EXPECT_EQ(TextOf("EndPanel/Content/Coins/CoinAmount"), "100") << "the counter starts before the payment";
  EXPECT_FALSE(Shown("NextButton"));

  Seconds(6);  // the whole animation, the coins counted up and both buttons in
  EXPECT_GT(Find("GameTop")->position().y, topBefore + 14) << "the top of the screen left upwards";
  EXPECT_EQ(TextOf("EndPanel/Content/Title"), "Level 1 cleared!");
  EXPECT_EQ(TextOf("NextButton"), "Level 2");
  EXPECT_EQ(TextOf("EndPanel/Content/Coins/CoinAmount"), "105") << "the coins counted up";
  EXPECT_TRUE(Shown("CheckMark"));
  EXPECT_TRUE(Shown("DoubleCoinsButton"));
  EXPECT_FALSE(Shown("MaxLevelReached"));

  ASSERT_TRUE(Tap("DoubleCoinsButton"));
  Frames(2);
  WatchAd();
  EXPECT_EQ(save().coins, 110) << "the rewarded ad doubled the level's coins";
  EXPECT_FALSE(Shown("DoubleCoinsButton"));
  Seconds(1.5f);
  EXPECT_EQ(TextOf("EndPanel/Content/Coins/CoinAmount"), "110");

  ASSERT_TRUE(Tap("NextButton"));
  Seconds(2.5f);
  WaitForCurtain();
  ASSERT_NE(assets->levelData->Value(), nullptr);
  EXPECT_EQ(state().currentLevel->level, 2);
  EXPECT_FALSE(Shown("EndPanel/Content")) << "a fresh game scene";
  EXPECT_EQ(OnDisk()->getGameData()->level, 2) << "starting a level does not advance it";
}

TEST_F(EndOfLevel, AnAdClosedBeforeItsCountdownEndsPaysNothing) {
  Start(OneWordLevels(2), 100);
  FinishCat();
  Seconds(6);
  ASSERT_TRUE(Tap("DoubleCoinsButton"));
  Frames(2);
  auto* overlay = Find("AdOverlay");
  ASSERT_NE(overlay, nullptr);
  Seconds(1);
  ASSERT_TRUE(Tap(overlay->FindChild("CloseButton")));
  Seconds(1);
  EXPECT_EQ(Find("AdOverlay"), nullptr);
  EXPECT_EQ(save().coins, 105);
}

// While a rewarded ad is up the back key is the ad's: it closes the ad as
// its close button would, and the scene stays. A reward earned after the
// scene has gone is paid all the same.
struct AdBackCase {
  const char* name;
  bool doubleCoins;  // the end panel's ad, else the free-coins video
  float watched;     // seconds of the ad before back (or before the end, when leaving)
  bool leave;        // the scene goes under the ad instead
  int coins;         // saved at the end
};
void PrintTo(const AdBackCase& c, std::ostream* os) { *os << c.name; }

class AdAndBackKey : public EndOfLevel, public ::testing::WithParamInterface<AdBackCase> {};

TEST_P(AdAndBackKey, TheBackKeyClosesTheAdAndEveryEarnedRewardIsPaid) {
  const auto& c = GetParam();
  if (c.doubleCoins) {
    Start(OneWordLevels(2), 100);
    FinishCat();
    Seconds(6);
    ASSERT_TRUE(Tap("DoubleCoinsButton"));
  } else {
    Start(OneWordLevels(2), 70);
    ASSERT_TRUE(Tap("FreeCoinsButton"));
  }
  Frames(2);
  ASSERT_NE(Find("AdOverlay"), nullptr);
  if (c.leave) {
    Seconds(0.5f);
    world.FindObjectOfType<GameLoader>()->ToMainMenu();
    Seconds(1.5f);
    ASSERT_EQ(world.activeScene()->name(), app::kMainMenuScene);
    ASSERT_NE(Find("AdOverlay"), nullptr) << "the ad stays over the new scene";
    Seconds(c.watched);
    EXPECT_EQ(TextOf("AdOverlay/Countdown"), "Reward earned!");
    EXPECT_EQ(OnDisk()->coins, c.coins) << "paid and saved with no scene to ask for it";
    ASSERT_TRUE(Tap(At("AdOverlay/CloseButton")));
    Seconds(0.5f);
    EXPECT_EQ(save().coins, c.coins) << "and only once";
    return;
  }
  Seconds(c.watched);
  Key(engine::Key::Back);
  Frames(3);
  EXPECT_EQ(Find("AdOverlay"), nullptr) << "the back key closed the ad";
  EXPECT_EQ(Find("Curtain"), nullptr) << "and did nothing under it";
  Seconds(1.5f);
  EXPECT_EQ(world.activeScene()->name(), app::kGameScene);
  EXPECT_EQ(save().coins, c.coins);
  EXPECT_EQ(OnDisk()->coins, c.coins);
  Key(engine::Key::Back);
  Seconds(1.5f);
  EXPECT_EQ(world.activeScene()->name(), app::kMainMenuScene) << "with the ad gone the key goes home again";
}

INSTANTIATE_TEST_SUITE_P(
    Ads, AdAndBackKey,
    ::testing::Values(AdBackCase{"FreeCoinsClosedEarly", false, 1, false, 70},
                      AdBackCase{"FreeCoinsClosedAfterTheCountdown", false, 5.5f, false, 85},
                      AdBackCase{"DoubleCoinsClosedEarly", true, 1, false, 105},
                      AdBackCase{"DoubleCoinsClosedAfterTheCountdown", true, 5.5f, false, 110},
                      AdBackCase{"FreeCoinsEarnedAfterTheSceneWent", false, 4, true, 85},
                      AdBackCase{"DoubleCoinsEarnedAfterTheSceneWent", true, 4, true, 110}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EndOfLevel, AfterThePacksLastLevelTheMaxLevelNoticeTakesTheButtonsPlace) {
  Start(OneWordLevels(1), 100);
  FinishCat();
  Seconds(6);
  EXPECT_EQ(OnDisk()->getGameData()->level, 2);
  EXPECT_EQ(OnDisk()->coins, 105);
  EXPECT_TRUE(Shown("MaxLevelReached"));
  EXPECT_FALSE(Shown("NextButton"));
  EXPECT_FALSE(Shown("DoubleCoinsButton"));
  // The top bar has left with its home button: the notice has its own.
  ASSERT_TRUE(Shown("MaxLevelReached/NoticeHomeButton"));
  EXPECT_EQ(TextOf("MaxLevelReached/NoticeHomeButton"), "Back to the menu");
  ASSERT_TRUE(Tap(At("MaxLevelReached/NoticeHomeButton")));
  Seconds(2.5f);
  WaitForCurtain();
  EXPECT_EQ(world.activeScene()->name(), app::kMainMenuScene);
  EXPECT_TRUE(Shown("Canvas/MaxLevelReached"));
}

// The play scene opened with every level done (a level start asked for past
// the pack, or the scene opened first on such a save): the every-level-done
// screen in place of an empty board, and its button leads home. A save with
// a level left opened on the play scene without its play state shows no such
// screen.
struct AllDoneCase {
  const char* name;
  int savedLevel;       // of a pack of one level
  bool throughTheMenu;  // the play state asked for from the menu's curtain, else the scene opened first
  bool allDone;
};
void PrintTo(const AllDoneCase& c, std::ostream* os) { *os << c.name; }

class AllLevelsDoneScreen : public EndOfLevel, public ::testing::WithParamInterface<AllDoneCase> {};

TEST_P(AllLevelsDoneScreen, TakesTheEmptyBoardsPlaceAndLeadsHome) {
  const auto& c = GetParam();
  if (c.throughTheMenu) {
    OpenOn(app::kMainMenuScene, OneWordLevels(1), 100, c.savedLevel);
    ASSERT_FALSE(HasFatalFailure());
    WaitForCurtain();
    world.FindObjectOfType<GameLoader>()->PlayGame();
    Seconds(2.5f);
  } else {
    OpenOn(app::kGameScene, OneWordLevels(1), 100, c.savedLevel);
    ASSERT_FALSE(HasFatalFailure());
  }
  WaitForCurtain();
  Frames(2);
  ASSERT_EQ(world.activeScene()->name(), app::kGameScene);
  EXPECT_EQ(Shown("AllLevelsDone"), c.allDone);
  if (!c.allDone) return;
  EXPECT_EQ(TextOf("AllLevelsDone/Title"), "You have finished every level!");
  EXPECT_EQ(TextOf("AllLevelsDone/More"), "New levels are on their way.");
  EXPECT_FALSE(Shown("Board")) << "no empty board under it";
  EXPECT_FALSE(Shown("GameBottom"));
  ASSERT_TRUE(Tap(At("AllLevelsDone/AllDoneHomeButton")));
  Seconds(2.5f);
  WaitForCurtain();
  EXPECT_EQ(world.activeScene()->name(), app::kMainMenuScene);
  EXPECT_EQ(save().getGameData()->level, c.savedLevel) << "going home changes no progress";
}

INSTANTIATE_TEST_SUITE_P(Openings, AllLevelsDoneScreen,
                         ::testing::Values(AllDoneCase{"PlayAskedPastThePack", 2, true, true},
                                           AllDoneCase{"OpenedFirstPastThePack", 2, false, true},
                                           AllDoneCase{"PlayAskedWithALevelLeft", 1, true, false},
                                           AllDoneCase{"OpenedFirstWithALevelLeft", 1, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The menu after a level: "Level N" of the saved progress, and once the pack
// is finished the max-level notice instead of the play button.
struct MenuCase {
  const char* name;
  int levels;      // in the pack
  int savedLevel;  // 0: play level 1 to its end and go home
  bool finished;   // the notice shows, play and the label do not
  const char* label;
};
void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class MenuAfterPlay : public EndOfLevel, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuAfterPlay, ShowsTheSavedLevelOrTheMaxLevelNotice) {
  const auto& c = GetParam();
  if (c.savedLevel == 0) {
    Start(OneWordLevels(c.levels), 100);
    FinishCat();
    Seconds(6);
    Key(engine::Key::Back);  // home from the end panel
    Seconds(2.5f);
  } else {
    OpenOn(app::kMainMenuScene, OneWordLevels(c.levels), 100, c.savedLevel);
    ASSERT_FALSE(HasFatalFailure());
    WaitForCurtain();
  }
  ASSERT_EQ(world.activeScene()->name(), app::kMainMenuScene);
  EXPECT_EQ(Shown("MaxLevelReached"), c.finished);
  EXPECT_EQ(Shown("PlayButton"), !c.finished);
  EXPECT_EQ(Shown("LevelNumber"), !c.finished);
  if (c.finished) {
    EXPECT_FALSE(Shown("FirstStartHint")) << "no hint to tap a play button that is not there";
  }
  if (!c.finished) {
    EXPECT_EQ(TextOf("LevelNumber"), c.label);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Menu, MenuAfterPlay,
    ::testing::Values(MenuCase{"HomeAfterALevel", 2, 0, false, "Level 2"},
                      MenuCase{"HomeAfterTheLastLevel", 1, 0, true, ""},
                      MenuCase{"OpenedWithLevelsLeft", 3, 3, false, "Level 3"},
                      MenuCase{"OpenedPastTheLastLevel", 2, 3, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EndOfLevel, TheDoubledCoinsFlyIntoTheCounterCountingTheBadgeUp) {
  Start(OneWordLevels(2), 100);
  FinishCat();
  Seconds(6);
  EXPECT_FALSE(Shown("CoinsFlight")) << "nothing flies before the ad pays";
  EXPECT_EQ(TextOf("CoinsWon/Amount"), "+5");
  ASSERT_TRUE(Tap("DoubleCoinsButton"));
  Frames(2);
  auto* overlay = Find("AdOverlay");
  ASSERT_NE(overlay, nullptr);
  Seconds(5.5f);
  ASSERT_TRUE(Tap(overlay->FindChild("CloseButton")));
  Frames(3);
  EXPECT_TRUE(Shown("CoinsFlight"));
  Seconds(2);
  EXPECT_EQ(TextOf("CoinsWon/Amount"), "+10") << "five coins landed on top of the level's five";
  EXPECT_EQ(Plays("coin_collected"), 5);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(Shown("CoinsFlight/Coin_" + std::to_string(i))) << "landed and gone";
  EXPECT_EQ(save().coins, 110);
}

// The enjoy question on the end panel: the answer is saved (and announced,
// for the cloud copy), and later level ends show it instead of the question.
struct EnjoyCase {
  const char* name;
  bool yes;
  const char* answerShown;
  const char* event;
};
void PrintTo(const EnjoyCase& c, std::ostream* os) { *os << c.name; }

class EnjoyQuestion : public EndOfLevel, public ::testing::WithParamInterface<EnjoyCase> {};

TEST_P(EnjoyQuestion, IsAskedOnceAndTheAnswerIsKept) {
  const auto& c = GetParam();
  auto recording = std::make_shared<services::RecordingAnalytics>();
  services::SetAnalytics(recording);
  Start(OneWordLevels(3), 100);
  FinishCat();
  Seconds(6);
  ASSERT_TRUE(Shown("EnjoyQuestion"));
  EXPECT_FALSE(Shown("EnjoyThanks"));
  EXPECT_FALSE(Shown("EnjoyFeedback"));
  recording->Clear();
  ASSERT_TRUE(Tap(c.yes ? "EnjoyYes" : "EnjoyNo"));
  EXPECT_FALSE(Shown("EnjoyQuestion"));
  EXPECT_TRUE(Shown(c.answerShown));
  EXPECT_TRUE(OnDisk()->rateData->interacted);
  EXPECT_EQ(OnDisk()->rateData->enjoyed, c.yes);
  std::vector<std::string> names;
  for (auto& e : recording->Events()) names.push_back(e.name);
  EXPECT_EQ(std::count(names.begin(), names.end(), std::string(c.event)), 1);

  ASSERT_TRUE(Tap("NextButton"));
  Seconds(2.5f);
  WaitForCurtain();
  // A new scene: its own board and letter panel.
  field = world.FindObjectOfType<CrosswordField>();
  panel = world.FindObjectOfType<TypingPanel>(true);
  ASSERT_NE(panel, nullptr);
  FinishCat();
  Seconds(6);
  EXPECT_FALSE(Shown("EnjoyQuestion")) << "asked once";
  EXPECT_TRUE(Shown(c.answerShown));
}

INSTANTIATE_TEST_SUITE_P(Answers, EnjoyQuestion,
                         ::testing::Values(EnjoyCase{"Yes", true, "EnjoyThanks", "enjoyed_yes"},
                                           EnjoyCase{"No", false, "EnjoyFeedback", "enjoyed_no"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EndOfLevel, TheFreeCoinsButtonShowsWhileCoinsAreShortAndItsVideoPaysFifteen) {
  Start(OneWordLevels(1), 70);
  ASSERT_TRUE(Shown("FreeCoinsButton"));
  ASSERT_TRUE(Tap("FreeCoinsButton"));
  Frames(2);
  WatchAd();
  EXPECT_EQ(OnDisk()->coins, 85);
  EXPECT_EQ(TextOf("GameTop/Coins/CoinAmount"), "85") << "the top counter follows the save";
  EXPECT_TRUE(Shown("FreeCoinsText"));
  FinishCat();
  EXPECT_FALSE(Shown("FreeCoinsButton")) << "a found word hides it";
}

// The program can open straight on the game scene: the free-coins button
// then follows the save as soon as it has loaded, as it does after the menu.
struct FreeCoinsAtStartCase {
  const char* firstScene;
  int coins;
  bool shown;
};
void PrintTo(const FreeCoinsAtStartCase& c, std::ostream* os) { *os << c.firstScene << " " << c.coins; }

class FreeCoinsAtStart : public EndOfLevel, public ::testing::WithParamInterface<FreeCoinsAtStartCase> {};

TEST_P(FreeCoinsAtStart, ShownExactlyWhileTheSavedTotalIsShort) {
  const auto& c = GetParam();
  if (std::string(c.firstScene) == app::kGameScene) {
    OpenOn(app::kGameScene, OneWordLevels(1), c.coins);
    ASSERT_FALSE(HasFatalFailure());
    WaitForCurtain();
  } else {
    Start(OneWordLevels(1), c.coins);
    ASSERT_FALSE(HasFatalFailure());
  }
  ASSERT_NE(world.FindObjectOfType<CrosswordField>(), nullptr);
  EXPECT_EQ(Shown("FreeCoinsButton"), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Totals, FreeCoinsAtStart,
                         ::testing::Values(FreeCoinsAtStartCase{app::kMainMenuScene, 70, true},
                                           FreeCoinsAtStartCase{app::kMainMenuScene, 100, false},
                                           FreeCoinsAtStartCase{app::kGameScene, 70, true},
                                           FreeCoinsAtStartCase{app::kGameScene, 100, false}));

// Remote values steer the end of a level: an interstitial right away, or the
// rating dialog on the first press of the next button.
struct SteerCase {
  const char* name;
  const char* remote;  // remote_config.json
  bool interstitial;
  bool rating;
};
void PrintTo(const SteerCase& c, std::ostream* os) { *os << c.name; }

class RemoteSteering : public EndOfLevel, public ::testing::WithParamInterface<SteerCase> {};

TEST_P(RemoteSteering, DecidesBetweenTheRatingRequestAndAnInterstitial) {
  const auto& c = GetParam();
  {
    std::FILE* f = std::fopen((data / "remote_config.json").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(c.remote, f);
    std::fclose(f);
  }
  Start(OneWordLevels(3), 100);
  FinishCat();
  Frames(2);
  EXPECT_EQ(Find("AdOverlay") != nullptr, c.interstitial);
  if (c.interstitial) WatchAd();
  Seconds(6);
  EXPECT_EQ(save().coins, 105) << "an interstitial pays nothing";
  ASSERT_TRUE(Tap("NextButton"));
  Frames(3);
  EXPECT_EQ(Find("RateDialog") != nullptr, c.rating);
  if (c.rating) {
    ASSERT_TRUE(Tap("RateDialogLater"));
    Frames(3);
    EXPECT_EQ(Find("RateDialog"), nullptr);
    EXPECT_EQ(world.activeScene()->name(), app::kGameScene);
    ASSERT_TRUE(Tap("NextButton")) << "the second press goes on";
  }
  Seconds(2.5f);
  WaitForCurtain();
  EXPECT_EQ(state().currentLevel->level, 2);
}

INSTANTIATE_TEST_SUITE_P(
    LevelOne, RemoteSteering,
    ::testing::Values(SteerCase{"Defaults", "{}", false, false},
                      SteerCase{"InterstitialEveryLevel", R"({"ad_display_data": {"level": 10, "before": 1, "after": 1}})",
                                true, false},
                      SteerCase{"RatingFirst", R"({"rating_first_display": 1})", false, true},
                      SteerCase{"RatingWinsOverTheInterstitial",
                                R"({"rating_ratio": 1, "ad_display_data": {"level": 10, "before": 1, "after": 1}})",
                                false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameScene, ANewerVersionAnnouncedRemotelyShowsTheUpdatePromptAForcedOneWithoutLater) {
  {
    std::FILE* f = std::fopen((data / "remote_config.json").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(R"({"version_infos": {"version": "999.0.0", "forceUpdate": true}})", f);
    std::fclose(f);
  }
  kelvash::serialization::SaveData saved;
  saved.currentLocale = "en";
  kelvash::serialization::DataSerializer().Save(data / kSaveFile, saved);
  world.LoadSceneNow(app::kMainMenuScene);
  Seconds(1.5f);
  auto* prompt = Find("UpdatePrompt");
  ASSERT_NE(prompt, nullptr);
  EXPECT_TRUE(prompt->activeInHierarchy());
  EXPECT_EQ(Find("LaterButton"), nullptr) << "a forced update cannot be put off";
  EXPECT_TRUE(Find("UpdateButton"));
}

// --- The keyboard ---

TEST_F(GameScene, AKeyPressesTheFirstFreeButtonOfItsLetterAndBackspaceTakesTheLastOut) {
  Start(Level(3, 1, Word("BAA", "AXAB", 0, 0, false)));
  ASSERT_TRUE(SelectWord("BAA"));
  auto& buttons = panel->TypingButtons;
  Type("a");
  EXPECT_TRUE(buttons[0]->used);
  EXPECT_FALSE(buttons[2]->used);
  Type("A");
  EXPECT_TRUE(buttons[2]->used) << "the first free A";
  Type("q");
  EXPECT_EQ(panel->_usedButtons.size(), 2u) << "no button shows Q";
  Seconds(0.5f);
  const auto& cells = Cells("BAA");
  ASSERT_EQ(cells[1]->GetTypingButton(), buttons[2]);

  Key(engine::Key::Backspace);
  EXPECT_FALSE(buttons[2]->used) << "the last typed letter comes out";
  EXPECT_TRUE(buttons[0]->used);
  EXPECT_EQ(Plays("plop2"), 1);
  Seconds(0.55f);
  EXPECT_FALSE(cells[1]->gameObject()->activeSelf());
  EXPECT_EQ(cells[0]->DisplayedLetter(), "A");

  Type("b");
  Type("a");
  Seconds(0.5f);
  EXPECT_EQ(Plays("wrong"), 1) << "\"ABA\" is not \"BAA\"";
}

// A key matching the given letter at the next position passes over it, so a
// player types the whole word.
struct PassOverCase {
  const char* name;
  const char* word;
  const char* letters;
  const char* given;  // cell keys shown from the start
  const char* typed;
};
void PrintTo(const PassOverCase& c, std::ostream* os) { *os << c.name; }

class PassOver : public GameScene, public ::testing::WithParamInterface<PassOverCase> {};

TEST_P(PassOver, TypingTheWholeWordFindsIt) {
  const auto& c = GetParam();
  Start(Level(5, 1, Word(c.word, c.letters, 0, 0, false), c.given));
  ASSERT_TRUE(SelectWord(c.word));
  Type(c.typed);
  Seconds(0.6f);
  EXPECT_EQ(Plays("wrong"), 0);
  EXPECT_EQ(Plays("word_found"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PassOver,
    ::testing::Values(
        // A button of the given letter is left alone, or it would fill the next cell.
        PassOverCase{"FirstGiven", "HAY", "HAYA", R"("00")", "hay"},
        PassOverCase{"MiddleGiven", "CAT", "CATX", R"("10")", "cat"},
        PassOverCase{"LastGiven", "CAT", "CATX", R"("20")", "cat"},
        // The second A is typed: the given one was passed over once.
        PassOverCase{"RepeatedLetterGiven", "BAA", "BAAX", R"("10")", "baa"},
        PassOverCase{"TwoGivenInARow", "MOOD", "MODO", R"("10","20")", "mood"},
        // Leaving the given letter out types the rest as before.
        PassOverCase{"GivenLeftOut", "HAY", "HAYA", R"("00")", "ay"},
        PassOverCase{"UpperCase", "CAT", "CATX", R"("10")", "CAT"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameScene, APassOverIsForgottenWhenTheWordIsSelectedAgain) {
  Start(Level(3, 3, Word("HAY", "HAYA", 0, 0, false) + "," + Word("HOT", "HOTX", 0, 0, true), R"("00")"));
  ASSERT_TRUE(SelectWord("HAY"));
  Type("h");
  ASSERT_TRUE(SelectWord("HOT"));
  ASSERT_TRUE(SelectWord("HAY"));
  // From the start again: the H is passed over once more, not typed into the A's cell.
  Type("hay");
  Seconds(0.6f);
  EXPECT_EQ(Plays("wrong"), 0);
  EXPECT_TRUE(GameData::Contains(state().wordsFound, "HAY"));
}

// Buy buttons the coins cannot pay for look dimmed, the picture and the label.
struct DimCase {
  int coins;
  bool letterDimmed, hintDimmed;
};
class PriceLook : public GameScene, public ::testing::WithParamInterface<DimCase> {};

TEST_P(PriceLook, ABuyButtonIsDimmedExactlyWhileTheCoinsAreShort) {
  const auto& c = GetParam();
  Start(CatAndAnt(), c.coins);
  ASSERT_TRUE(SelectWord("CAT"));
  Frames(2);
  for (auto [name, dimmed] : {std::pair{"BuyLetterButton", c.letterDimmed}, std::pair{"BuyHintButton", c.hintDimmed}}) {
    auto* button = Find(name);
    ASSERT_TRUE(button && button->activeInHierarchy()) << name;
    const float image = button->GetComponent<engine::Image>()->color.a;
    const float label = button->FindChild("Label")->GetComponent<engine::Text>()->color.a;
    EXPECT_EQ(image < 1, dimmed) << name << " with " << c.coins << " coins";
    EXPECT_EQ(label < 1, dimmed) << name << " with " << c.coins << " coins";
    // The price: the coin icon and the amount, dimmed with the button.
    auto* price = button->FindChild("Price");
    ASSERT_NE(price, nullptr) << name;
    auto* coin = price->FindChild("CoinIcon");
    ASSERT_TRUE(coin && coin->activeInHierarchy()) << name;
    EXPECT_TRUE(std::any_of(shown.items.begin(), shown.items.end(), [&](auto& i) { return i.object == coin; }))
        << name << "'s coin is drawn";
    auto* amount = price->FindChild("Amount")->GetComponent<engine::Text>();
    EXPECT_EQ(amount->text, std::string(name) == "BuyLetterButton" ? "10" : "25");
    EXPECT_EQ(amount->color.a < 1, dimmed) << name;
    EXPECT_EQ(coin->GetComponent<engine::Image>()->color.a < 1, dimmed) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Coins, PriceLook,
                         ::testing::Values(DimCase{0, true, true}, DimCase{9, true, true}, DimCase{10, false, true},
                                           DimCase{24, false, true}, DimCase{25, false, false}));

// Every text a player reads on a screen comes from the translation tables:
// with the French table chosen, each text of the scene, shown or not, is a
// French text (a price or a number may follow it), or holds no word at all
// (numbers, prices, "+", the board's letters). What the game fills in from
// elsewhere is named: the selected word's hint (the level's own) and the ad
// status, which the ad service words itself.
class ScreenTexts : public GameScene, public ::testing::WithParamInterface<const char*> {
 protected:
  static bool Wordless(const std::string& text) {
    for (std::size_t i = 1; i < text.size(); ++i)
      if (std::isalpha(static_cast<unsigned char>(text[i - 1])) && std::isalpha(static_cast<unsigned char>(text[i])))
        return false;
    return true;
  }
  void Walk(GameObject* o, const std::vector<std::string>& french, std::vector<std::string>& wrong) {
    if (auto* text = o->GetComponent<engine::Text>(); text && !Wordless(text->text)) {
      const bool filledIn = o->name() == "HintText" || o->name() == "AdStatus";
      // A text not shown yet still holds its key: it is translated when it first shows.
      const bool keyed = o->GetComponent<kelvash::localization::LocalizedString>() && keys.count(text->text);
      const bool translated = std::any_of(french.begin(), french.end(), [&](const std::string& v) {
        return text->text.rfind(v, 0) == 0 && Wordless(text->text.substr(v.size()));
      });
      if (!filledIn && !keyed && !translated) wrong.push_back(o->name() + " (" + o->parent()->name() + "): " + text->text);
    }
    for (auto& child : o->children()) Walk(child.get(), french, wrong);
  }
  std::set<std::string> keys;
};

TEST_P(ScreenTexts, EveryTextIsInThePlayersLanguage) {
  const std::string scene = GetParam();
  if (scene == app::kGameScene) {
    Start(CatAndAnt(), 100, "fr");
  } else {
    OpenOn(app::kMainMenuScene, CatAndAnt(), 100, 1, "fr");
    WaitForCurtain();
  }
  Frames(2);
  std::ifstream in(content / "translations/fr.json");
  std::vector<std::string> french;
  const auto table = nlohmann::json::parse(in);
  for (const auto& entry : table.at("translations")) {
    std::string value = entry.at("value");
    // A level text is read with its number in place.
    if (auto at = value.find(":nb"); at != std::string::npos) value.replace(at, 3, "1");
    french.push_back(value);
    keys.insert(entry.at("key").get<std::string>());
  }
  std::vector<std::string> wrong;
  for (auto& root : world.activeScene()->roots()) Walk(root.get(), french, wrong);
  ASSERT_GT(french.size(), 50u);
  EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
  // Texts the game sets itself are in the language too.
  auto* level = Find(scene == app::kGameScene ? "GameTop" : "Canvas")->FindChild("LevelNumber");
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->GetComponent<engine::Text>()->text, "Niveau 1");
}

INSTANTIATE_TEST_SUITE_P(Scenes, ScreenTexts, ::testing::Values(app::kMainMenuScene, app::kGameScene));

// The dialogs that services draw over the game speak the player's language:
// each one, opened the way a player opens it, shows its texts from the
// player's table, with the number or address filled in; the ads' status
// label beside them keeps the ads' own words, untranslated.
struct DialogCase {
  const char* dialog;
  const char* locale;
};
void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.dialog << "_" << c.locale; }

class ServiceDialogTexts : public EndOfLevel, public ::testing::WithParamInterface<DialogCase> {
 protected:
  void WriteRemote(const std::string& json) {
    std::ofstream(data / "remote_config.json") << json;
  }
  std::map<std::string, std::string> Table(const std::string& locale) {
    std::ifstream in(content / ("translations/" + locale + ".json"));
    const auto doc = nlohmann::json::parse(in);
    std::map<std::string, std::string> table;
    for (const auto& entry : doc.at("translations"))
      table[entry.at("key").get<std::string>()] = entry.at("value").get<std::string>();
    return table;
  }
  // Real frames until `done`, for answers that come from a server (at most 10 s).
  template <class F>
  bool FramesUntil(F done) {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < until;) {
      Frame();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
};

TEST_P(ServiceDialogTexts, ShowTheTextsOfThePlayersTable) {
  const std::string dialog = GetParam().dialog, locale = GetParam().locale;
  auto table = Table(locale);
  auto say = [&](const std::string& key) {
    EXPECT_TRUE(table.count(key)) << key << " in " << locale;
    return table[key];
  };
  auto fill = [&](const std::string& key, const std::string& placeholder, const std::string& value) {
    std::string text = say(key);
    text.replace(text.find(placeholder), placeholder.size(), value);
    return text;
  };
  // The services the program installs for these dialogs, put back at the end.
  engine::Services online;
  test::RestBackend server;
  std::vector<std::pair<std::string, std::string>> shown;  // path, text
  std::vector<std::pair<std::string, std::string>> after;  // once the ad's countdown has ended

  if (dialog == "rewarded_video") {
    Start(OneWordLevels(2), 70, locale);
    ASSERT_TRUE(Tap("FreeCoinsButton"));
    Frames(2);
    shown = {{"AdOverlay/Title", say("ad_rewarded_video")},
             {"AdOverlay/Message", say("ad_watch_reward")},
             {"AdOverlay/Countdown", fill("ad_reward_in", ":nb", "5")}};
    after = {{"AdOverlay/Countdown", say("ad_reward_earned")}};
  } else if (dialog == "interstitial") {
    WriteRemote(R"({"ad_display_data": {"level": 10, "before": 1, "after": 1}})");
    Start(OneWordLevels(3), 100, locale);
    FinishCat();
    Frames(2);
    shown = {{"AdOverlay/Title", say("ad_title")},
             {"AdOverlay/Message", say("ad_thanks_playing")},
             {"AdOverlay/Countdown", fill("ad_ends_in", ":nb", "5")}};
    after = {{"AdOverlay/Countdown", say("ad_thanks_watching")}};
  } else if (dialog == "double_coins") {
    Start(OneWordLevels(2), 100, locale);
    FinishCat();
    Seconds(6);
    ASSERT_TRUE(Tap("DoubleCoinsButton"));
    Frames(2);
    shown = {{"AdOverlay/Title", say("ad_rewarded")},
             {"AdOverlay/Message", say("ad_watch_double")},
             {"AdOverlay/Countdown", fill("ad_reward_in", ":nb", "5")}};
    after = {{"AdOverlay/Countdown", say("ad_reward_earned")}};
  } else if (dialog == "rating") {
    WriteRemote(R"({"rating_first_display": 1})");
    Start(OneWordLevels(3), 100, locale);
    FinishCat();
    Seconds(6);
    ASSERT_TRUE(Tap("NextButton"));
    Frames(3);
    shown = {{"RateDialog/RateDialogCard/RateDialogTitle", say("rate_us")},
             {"RateDialog/RateDialogCard/RateDialogBody", say("rate_text")},
             {"RateDialog/RateDialogCard/RateDialogRate", say("rate_now")},
             {"RateDialog/RateDialogCard/RateDialogLater", say("later")}};
  } else if (dialog == "test_store") {
    app::InstallShopServices(online, data, content, false, "");
    OpenOn(app::kMainMenuScene, CatAndAnt(), 100, 1, locale);
    WaitForCurtain();
    ASSERT_TRUE(Tap("ShopButton"));
    Seconds(0.5f);
    ASSERT_TRUE(Tap("Pack_coins_700"));
    Frames(2);
    shown = {{"TestStore/Title", say("test_store")},
             {"TestStore/Notice", say("test_store_notice")},
             {"TestStore/Product", fill("store_coins", ":nb", "700")},
             {"TestStore/Price", fill("store_price", ":price", "4.99 €")},
             {"TestStore/BuyButton", say("buy")},
             {"TestStore/CancelButton", say("cancel")}};
  } else if (dialog == "local_login") {
    ASSERT_EQ(app::InstallOnlineServices(online, data, tmp.path() / "accounts"), app::OnlineBackend::Embedded);
    OpenOn(app::kMainMenuScene, CatAndAnt(), 100, 1, locale);
    WaitForCurtain();
    ASSERT_TRUE(Tap("LoginButton"));
    Frames(3);
    ASSERT_TRUE(Tap("AccountDialogCreate")) << "log in with no name typed";
    Frames(1);
    const std::string card = "AccountDialog/AccountDialogCard/";
    shown = {{card + "AccountDialogTitle", say("login")},
             {card + "AccountDialogBody", say("account_pick")},
             {card + "AccountDialogName", say("account_name_hint")},
             {card + "AccountDialogMessage", say("account_name_needed")},
             {card + "AccountDialogCreate", say("login")},
             {card + "AccountDialogCancel", say("cancel")}};
  } else if (dialog == "device_login") {
    server.SetDeviceLogin(100000, test::RestBackend::DeviceAnswer::Approve, "fb-device-token");
    std::ofstream(data / "online.json") << R"({"projectId": "demo-loopback", "apiKey": ")"
                                        << test::RestBackend::kApiKey
                                        << R"(", "appId": "1234567890", "clientToken": "loopback-client-token",
        "authUrl": ")" << server.base() << R"(/v1", "secureTokenUrl": ")" << server.base()
                                        << R"(/v1", "graphUrl": ")" << server.base() << R"(/graph",
        "databaseUrl": ")" << server.base() << R"(/db"})";
    ASSERT_EQ(app::InstallOnlineServices(online, data, tmp.path() / "accounts"), app::OnlineBackend::Rest);
    OpenOn(app::kMainMenuScene, CatAndAnt(), 100, 1, locale);
    WaitForCurtain();
    ASSERT_TRUE(Tap("LoginButton"));
    ASSERT_TRUE(FramesUntil([&] { return TextOf("DeviceLoginDialog/DeviceLoginCard/DeviceLoginCode") == "A1B2C3"; }));
    const std::string card = "DeviceLoginDialog/DeviceLoginCard/";
    shown = {{card + "DeviceLoginTitle", say("login_facebook")},
             {card + "DeviceLoginAddress", fill("login_enter_code", ":url", "\u2066https://www.facebook.com/device\u2069")},
             {card + "DeviceLoginStatus", say("login_waiting")},
             {card + "DeviceLoginOpen", say("open_page")},
             {card + "DeviceLoginCancel", say("cancel")}};
  } else {
    FAIL() << "no dialog " << dialog;
  }
  if (HasFatalFailure()) return;
  auto check = [&](const std::vector<std::pair<std::string, std::string>>& texts) {
    for (const auto& [path, text] : texts) {
      EXPECT_EQ(TextOf(path), text) << path;
      EXPECT_TRUE(Shown(path)) << path;
    }
  };
  check(shown);
  // The ads' status texts are the ads' own: shown as they are in every language.
  if (auto* status = Find("AdStatus")) {
    static const std::set<std::string> kStatuses = {"Loading Ad", "Ad ready.", "Failed to load. ", "Ad failed to show.",
                                                    "Ad not ready yet.", "Ad ready", "Failed to load",
                                                    "Ad failed to present"};
    const std::string text = status->GetComponent<engine::Text>()->text;
    EXPECT_TRUE(kStatuses.count(text) || (text.rfind("+", 0) == 0 && text.size() > 7 &&
                                          text.substr(text.size() - 6) == " coins"))
        << text;
  }
  if (!after.empty()) {
    Seconds(5.5f);
    check(after);
  }
}

INSTANTIATE_TEST_SUITE_P(
    DialogsAndLocales, ServiceDialogTexts,
    ::testing::ValuesIn([] {
      std::vector<DialogCase> cases;
      for (const char* dialog :
           {"rewarded_video", "interstitial", "double_coins", "rating", "test_store", "local_login", "device_login"})
        for (const char* locale : {"fr", "ar", "jp"}) cases.push_back({dialog, locale});
      return cases;
    }()),
    [](const auto& info) { return std::string(info.param.dialog) + "_" + info.param.locale; });

// The menu's account area: one login button while logged out; once logged in,
// who it is (the e-mail, else the user id) and the invitation, no login button.
struct AccountCase {
  const char* name;
  bool logged;
  const char* email;
  const char* userId;
  const char* locale;
  const char* shown;  // the LoggedIn text
};
void PrintTo(const AccountCase& c, std::ostream* os) { *os << c.name; }

class AccountArea : public EndOfLevel, public ::testing::WithParamInterface<AccountCase> {};

TEST_P(AccountArea, HasOneLoginButtonAndSaysWhoIsLoggedIn) {
  const auto& c = GetParam();
  // The backend's session, which a logged-in save needs to count as logged in.
  auto auth = std::make_shared<services::auth::ScriptedAuth>();
  if (c.logged) auth->SetCurrentUser(services::auth::User{c.email, false, c.userId});
  services::auth::SetAuth(auth);
  struct Uninstall {
    ~Uninstall() { services::auth::SetAuth(nullptr); }
  } uninstall;
  OpenOn(app::kMainMenuScene, OneWordLevels(1), 100, 1, c.locale, [&](kelvash::serialization::SaveData& s) {
    s.userInfo->logged = c.logged;
    if (*c.email) s.userInfo->email = c.email;
    if (*c.userId) s.userInfo->userId = c.userId;
  });
  ASSERT_FALSE(HasFatalFailure());
  WaitForCurtain();
  Frames(2);
  EXPECT_EQ(Shown("Account/LoginButton"), !c.logged);
  EXPECT_EQ(Shown("Account/LoggedIn"), c.logged);
  EXPECT_EQ(Shown("Canvas/Invite"), c.logged) << "the invitation, a login button while logged out, waits for a login";
  if (!c.logged) return;
  EXPECT_EQ(TextOf("Account/LoggedIn"), c.shown);
  // A cloud copy that cannot be read says so in its own words.
  kelvash::serialization::DatabaseManager::Instance()->raiseRestoreError = true;  // as a failed read raises it
  Frames(2);
  ASSERT_TRUE(Shown("Account/RestoreError"));
  std::ifstream in(content / "translations" / (std::string(c.locale) + ".json"));
  std::string expected;
  const auto table = nlohmann::json::parse(in);
  for (const auto& entry : table.at("translations"))
    if (entry.at("key") == "cloud_unreadable") expected = entry.at("value");
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(TextOf("Account/RestoreError"), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, AccountArea,
    ::testing::Values(AccountCase{"LoggedOut", false, "", "", "en", ""},
                      AccountCase{"ByEmail", true, "ann@example.com", "u123", "en", "Logged in as ann@example.com"},
                      AccountCase{"ByUserId", true, "", "u123", "en", "Logged in as u123"},
                      AccountCase{"Nameless", true, "", "", "en", "Logged in"},
                      AccountCase{"InFrench", true, "", "u123", "fr", "Connect\u00e9 en tant que u123"},
                      AccountCase{"InJapaneseAfterItsColon", true, "", "u123", "jp", "\u30ed\u30b0\u30a4\u30f3\u4e2d\uff1au123"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The whole game from the keyboard ---

// CAT across, ANT down through its A, TEN across from ANT's T: three words
// in that order.
// With `levels` such levels.
std::string ThreeWords(int levels = 1) {
  const std::string words = Word("CAT", "TCAX", 0, 0, false) + "," + Word("ANT", "ANTE", 1, 0, true) + "," +
                            Word("TEN", "TENX", 1, 2, false);
  std::string all;
  for (int n = 1; n <= levels; ++n)
    all += fmt::format(R"({}{{"level": {}, "image": "p.svg", "gridSize": {{"x": 4, "y": 3}}, "words": [{}]}})",
                       n == 1 ? "" : ",", n, words);
  return R"({"locale": "en", "levels": [)" + all + "]}";
}

// Tab and Shift+Tab over the words: the next or previous unfound word in
// the level's order, wrapping around, found words passed over, and on from
// the word just finished.
struct TabCase {
  const char* name;
  std::vector<std::string> found;  // saved as found before the level starts
  std::vector<std::string> steps;  // "tab", "shift+tab", or letters to type
  const char* selected;            // the selected word at the end, "" for none
};
void PrintTo(const TabCase& c, std::ostream* os) { *os << c.name; }

class TabOrder : public GameScene, public ::testing::WithParamInterface<TabCase> {};

TEST_P(TabOrder, SelectsTheNextOrPreviousUnfoundWord) {
  const auto& c = GetParam();
  Start(ThreeWords(), 100, "en", [&](kelvash::serialization::SaveData& s) {
    for (const auto& w : c.found) s.getGameData()->wordsFound->push_back(w);
  });
  ASSERT_FALSE(HasFatalFailure());
  for (const auto& step : c.steps) {
    if (step == "tab") {
      Key(engine::Key::Tab);
    } else if (step == "shift+tab") {
      Key(engine::Key::BackTab);
    } else {
      for (char letter : step) Type(std::string(1, letter));
      Seconds(1.5f);  // the word's check and its found animation
    }
    Frames(1);
  }
  auto selected = state().selectedWord;
  EXPECT_EQ(selected ? selected->word : std::string(), c.selected);
  // The selection shows by more than its colour: the strip's outline.
  for (const char* word : {"CAT", "ANT", "TEN"}) {
    auto* outline = Find(std::string("Word_") + word)->FindChild("Outline");
    ASSERT_NE(outline, nullptr) << word;
    EXPECT_EQ(outline->activeInHierarchy(), word == std::string(c.selected)) << word;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TabOrder,
    ::testing::Values(TabCase{"TabStartsAtTheFirstWord", {}, {"tab"}, "CAT"},
                      TabCase{"ShiftTabStartsAtTheLastWord", {}, {"shift+tab"}, "TEN"},
                      TabCase{"TabGoesForward", {}, {"tab", "tab"}, "ANT"},
                      TabCase{"TabWrapsAroundToTheFirst", {}, {"tab", "tab", "tab", "tab"}, "CAT"},
                      TabCase{"ShiftTabWrapsAroundToTheLast", {}, {"tab", "shift+tab"}, "TEN"},
                      TabCase{"ShiftTabGoesBack", {}, {"tab", "tab", "tab", "shift+tab"}, "ANT"},
                      TabCase{"TabPassesOverAFoundWord", {"ANT"}, {"tab", "tab"}, "TEN"},
                      TabCase{"ShiftTabPassesOverAFoundWord", {"ANT"}, {"shift+tab", "shift+tab"}, "CAT"},
                      TabCase{"AFoundFirstWordIsPassedOverAtTheStart", {"CAT"}, {"tab"}, "ANT"},
                      TabCase{"AfterFinishingAWordTabGoesOnFromIt", {}, {"tab", "tab", "ant", "tab"}, "TEN"},
                      TabCase{"AfterFinishingAWordShiftTabGoesBackFromIt", {}, {"tab", "tab", "ant", "shift+tab"}, "CAT"},
                      TabCase{"AFinishedWordLeavesNothingSelected", {}, {"tab", "cat"}, ""},
                      TabCase{"TheOnlyUnfoundWordStaysSelected", {"CAT", "TEN"}, {"tab", "tab", "shift+tab"}, "ANT"}),
    [](const auto& info) { return std::string(info.param.name); });

// The arrows move a drawn focus between the buttons a tap can reach and
// Enter presses the focused one, as a tap would.
class ButtonKeys : public EndOfLevel {
 protected:
  GameObject* Focused() {
    auto* focus = world.FindObjectOfType<app::ButtonFocus>();
    return focus ? focus->focused() : nullptr;
  }
  std::string FocusedName() {
    auto* o = Focused();
    return o ? o->name() : "<none>";
  }
  // The ring is drawn over the focused button, a little larger than it.
  void ExpectRingOn(GameObject* button) {
    ASSERT_NE(button, nullptr);
    auto* ring = button->FindChild(app::ButtonFocus::kRingName);
    ASSERT_NE(ring, nullptr) << "no focus ring on " << button->name();
    EXPECT_TRUE(ring->activeInHierarchy());
    std::optional<engine::ScreenRect> buttonRect, ringRect;
    for (auto& item : shown.items) {
      if (item.object == button) buttonRect = item.rect;
      if (item.object && item.object->parent() == ring && item.object->name() == "TopOuter") ringRect = item.rect;
    }
    ASSERT_TRUE(buttonRect && ringRect) << "the ring is drawn";
    EXPECT_LT(ringRect->y, buttonRect->y) << "its top bar lies above the button";
    EXPECT_GT(ringRect->w, buttonRect->w);
  }
};

TEST_F(ButtonKeys, TheArrowsMoveTheDrawnFocusAndEnterPressesIt) {
  OpenOn(app::kMainMenuScene, OneWordLevels(2), 100);
  ASSERT_FALSE(HasFatalFailure());
  WaitForCurtain();
  Frames(1);
  EXPECT_EQ(FocusedName(), "<none>") << "no focus before a key";
  Key(engine::Key::Return);
  EXPECT_EQ(world.activeScene()->name(), app::kMainMenuScene) << "Enter with no focus presses nothing";
  // (Arrow, focused button after it) from the first button in reading order.
  const std::vector<std::pair<engine::Key, std::string>> walk = {
      {engine::Key::Down, "SettingsButton"}, {engine::Key::Right, "ShopButton"},
      {engine::Key::Left, "SettingsButton"}, {engine::Key::Down, "DailyRewardsButton"},
      {engine::Key::Right, "PlayButton"},    {engine::Key::Right, "GiftButton"},
      {engine::Key::Left, "PlayButton"},     {engine::Key::Up, "ShopButton"}};
  for (auto [key, name] : walk) {
    Key(key);
    Frames(1);
    EXPECT_EQ(FocusedName(), name);
  }
  ExpectRingOn(Focused());
  // A panel opened by Enter covers the focused button: the focus goes, and
  // the arrows find the panel's buttons.
  Key(engine::Key::Left);
  Key(engine::Key::Up);  // nothing above: the focus stays
  Frames(1);
  ASSERT_EQ(FocusedName(), "SettingsButton");
  Key(engine::Key::Return);
  Seconds(0.6f);
  ASSERT_TRUE(Shown("SettingsPanel"));
  EXPECT_EQ(FocusedName(), "<none>") << "the panel covers the focused button";
  Key(engine::Key::Down);
  Frames(1);
  auto* inPanel = Focused();
  ASSERT_NE(inPanel, nullptr);
  bool under = false;
  for (auto* o = inPanel; o; o = o->parent()) under = under || o->name() == "SettingsPanel";
  EXPECT_TRUE(under) << FocusedName() << " is not one of the panel's buttons";
  ExpectRingOn(inPanel);
  Key(engine::Key::Back);
  Seconds(0.6f);
  ASSERT_FALSE(Shown("SettingsPanel"));
  // Down from the top to the play button, and Enter starts the level.
  for (auto key : {engine::Key::Down, engine::Key::Down, engine::Key::Right}) Key(key);
  Frames(1);
  ASSERT_EQ(FocusedName(), "PlayButton");
  Key(engine::Key::Return);
  Seconds(2.5f);
  WaitForCurtain();
  EXPECT_EQ(world.activeScene()->name(), app::kGameScene);
  ASSERT_NE(world.FindObjectOfType<CrosswordField>(), nullptr);
}

// The level finished with the keyboard alone: Tab to each word, its letters
// typed, then Enter on the end panel's next button.
TEST_F(ButtonKeys, ALevelIsFinishedAndTheNextOneStartedWithTheKeyboardAlone) {
  Start(ThreeWords(2), 100);
  ASSERT_FALSE(HasFatalFailure());
  for (std::string word : {"CAT", "ANT", "TEN"}) {
    Key(engine::Key::Tab);
    Frames(1);
    ASSERT_TRUE(state().selectedWord && state().selectedWord->word == word) << "Tab to " << word;
    for (char c : word) Type(std::string(1, static_cast<char>(std::tolower(c))));
    Seconds(1.5f);
    // ANT's A was typed into CAT and found with it: typing passes over it.
    ASSERT_TRUE(Has(state().wordsFound, word)) << word << " typed as " << state().curentTyping;
  }
  EXPECT_EQ(Texts(save().getGameData()->wordsFound), std::vector<std::string>{}) << "a new level's lists";
  EXPECT_EQ(save().getGameData()->level, 2);
  Seconds(6);
  ASSERT_TRUE(Shown("NextButton"));
  for (int i = 0; i < 8 && FocusedName() != "NextButton"; ++i) {
    Key(engine::Key::Down);
    Frames(1);
  }
  ASSERT_EQ(FocusedName(), "NextButton");
  ExpectRingOn(Focused());
  Key(engine::Key::Return);
  Seconds(2.5f);
  WaitForCurtain();
  ASSERT_NE(assets->levelData->Value(), nullptr);
  EXPECT_EQ(state().currentLevel->level, 2);
}

// --- Contrast ---

// Every text shown on a screen against what is drawn beneath it, composited
// at the text's middle from the frame's background up (each picture's own
// colour times its tint, by its alpha): at least 4.5:1, the WCAG AA ratio for
// text. Texts drawn faded (a dimmed button the player cannot use yet, a text
// fading in) are not counted.
class Contrast;
struct ContrastCase {
  const char* name;
  std::function<void(Contrast&)> open;
};
void PrintTo(const ContrastCase& c, std::ostream* os) { *os << c.name; }

class Contrast : public EndOfLevel, public ::testing::WithParamInterface<ContrastCase> {
 public:
  // What the screens' openings use.
  using GameScene::Frames;
  using GameScene::OpenOn;
  using GameScene::Seconds;
  using GameScene::SelectWord;
  using GameScene::Start;
  using GameScene::Tap;
  using GameScene::TapLetter;
  using GameScene::WaitForCurtain;
  // Opens the menu and waits for its curtain.
  void Menu(int level = 1) {
    OpenOn(app::kMainMenuScene, OneWordLevels(1), 100, level);
    if (!HasFatalFailure()) WaitForCurtain();
  }
  void OpenPanel(const std::string& button) {
    Menu();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Tap(button));
    Seconds(0.7f);
  }
  void FinishCatOf(int levels) {
    Start(OneWordLevels(levels), 100);
    if (HasFatalFailure()) return;
    FinishCat();
    Seconds(6.5f);
  }

  static double Channel(float c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  }
  static double Luminance(const engine::Color& c) {
    return 0.2126 * Channel(c.r) + 0.7152 * Channel(c.g) + 0.0722 * Channel(c.b);
  }
  static double Ratio(const engine::Color& a, const engine::Color& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
  }
  static engine::Color Over(const engine::Color& below, const engine::Color& above) {
    const float a = std::clamp(above.a, 0.0f, 1.0f);
    return {below.r + (above.r - below.r) * a, below.g + (above.g - below.g) * a, below.b + (above.b - below.b) * a, 1};
  }
  // The colour a picture paints its middle with: the fill of its last plain
  // rectangle (its face, drawn over its shadow). None for pictures that are
  // not a flat face (a coin, a check mark, a level's picture).
  std::optional<engine::Color> Face(const engine::Sprite& sprite) {
    // A shape drawn at run time (no file): a white face to tint.
    if (sprite.address.empty() || !fs::is_regular_file(content / sprite.address)) return engine::Color{1, 1, 1, 1};
    std::ifstream in(content / sprite.address);
    std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::optional<engine::Color> face;
    for (std::size_t at = svg.find("<rect"); at != std::string::npos; at = svg.find("<rect", at + 1)) {
      const std::string rect = svg.substr(at, svg.find('>', at) - at);
      const auto fill = rect.find("fill=\"#");
      if (fill == std::string::npos || rect.find("opacity") != std::string::npos) continue;
      const unsigned value = std::stoul(rect.substr(fill + 7, 6), nullptr, 16);
      face = engine::Color{((value >> 16) & 0xFF) / 255.0f, ((value >> 8) & 0xFF) / 255.0f, (value & 0xFF) / 255.0f, 1};
    }
    // A picture whose last shape is not a rectangle is not a flat face.
    const auto lastShape = std::max({svg.rfind("<circle"), svg.rfind("<path"), svg.rfind("<polygon")},
                                    [](std::size_t a, std::size_t b) {
                                      return (a == std::string::npos ? 0 : a) < (b == std::string::npos ? 0 : b);
                                    });
    if (lastShape != std::string::npos && lastShape > svg.rfind("<rect") && sprite.address.find("cell") == std::string::npos)
      return std::nullopt;
    return face;
  }
  std::vector<std::string> LowContrast() {
    std::vector<std::string> low;
    for (std::size_t i = 0; i < shown.items.size(); ++i) {
      const auto& item = shown.items[i];
      if (item.kind != engine::DrawKind::Text || item.color.a < 0.99f) continue;
      const auto* text = dynamic_cast<const engine::Text*>(item.graphic);
      if (!text || text->text.find_first_not_of(' ') == std::string::npos) continue;
      const auto middle = item.rect.center();
      engine::Color below = shown.background;
      below.a = 1;
      for (std::size_t j = 0; j < i; ++j) {
        const auto& under = shown.items[j];
        if (under.kind == engine::DrawKind::Text || under.kind == engine::DrawKind::Particle) continue;
        if (!under.rect.Contains(middle)) continue;
        std::optional<engine::Color> face = engine::Color{1, 1, 1, 1};
        if (under.sprite) face = Face(*under.sprite);
        if (!face) continue;
        below = Over(below, {face->r * under.color.r, face->g * under.color.g, face->b * under.color.b,
                             face->a * under.color.a});
      }
      const double ratio = Ratio(item.color, below);
      if (ratio < 4.5)
        low.push_back(fmt::format("{}/{} '{}': {:.2f}:1", item.object && item.object->parent() ? item.object->parent()->name() : "", item.object ? item.object->name() : "?", text->text, ratio));
    }
    return low;
  }
};

TEST_P(Contrast, EveryTextStandsOutFromItsBackground) {
  GetParam().open(*this);
  ASSERT_FALSE(HasFatalFailure());
  Frames(2);
  const auto texts = std::count_if(shown.items.begin(), shown.items.end(),
                                   [](auto& i) { return i.kind == engine::DrawKind::Text && i.color.a >= 0.99f; });
  ASSERT_GT(texts, 2) << "a screen with texts on it";
  const auto low = LowContrast();
  EXPECT_TRUE(low.empty()) << ::testing::PrintToString(low);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, Contrast,
    ::testing::Values(
        ContrastCase{"Menu", [](Contrast& t) { t.Menu(); }},
        ContrastCase{"MenuPastTheLastLevel", [](Contrast& t) { t.Menu(2); }},
        ContrastCase{"MenuLoggedInCloudUnreadable",
                     [](Contrast& t) {
                       auto& c = t;
                       auto auth = std::make_shared<services::auth::ScriptedAuth>();
                       auth->SetCurrentUser(services::auth::User{"", false, "u1"});
                       services::auth::SetAuth(auth);
                       c.OpenOn(app::kMainMenuScene, OneWordLevels(1), 100, 1, "en",
                                [](kelvash::serialization::SaveData& s) { s.userInfo->logged = true; });
                       c.WaitForCurtain();
                       kelvash::serialization::DatabaseManager::Instance()->raiseRestoreError = true;
                       c.Frames(2);
                       services::auth::SetAuth(nullptr);
                     }},
        ContrastCase{"Settings", [](Contrast& t) { t.OpenPanel("SettingsButton"); }},
        ContrastCase{"Shop", [](Contrast& t) { t.OpenPanel("ShopButton"); }},
        ContrastCase{"DailyRewards", [](Contrast& t) { t.OpenPanel("DailyRewardsButton"); }},
        ContrastCase{"Gift", [](Contrast& t) { t.OpenPanel("GiftButton"); }},
        ContrastCase{"GameAtTheStart",
                     [](Contrast& t) {
                       t.Start(ThreeWords(), 100, "en",
                               [](kelvash::serialization::SaveData& s) { s.getGameData()->wordsFound->push_back("TEN"); });
                     }},
        ContrastCase{"GameWithAWordTypedAndAHintBought",
                     [](Contrast& t) {
                       // TEN found, CAT's T given, its C typed: the three looks of a cell.
                       t.Start(ThreeWords(), 100, "en", [](kelvash::serialization::SaveData& s) {
                         s.getGameData()->wordsFound->push_back("TEN");
                         s.getGameData()->unlockedCells->push_back("20");
                       });
                       if (t.HasFatalFailure()) return;
                       ASSERT_TRUE(t.SelectWord("CAT"));
                       t.TapLetter("C");
                       ASSERT_TRUE(t.Tap("BuyHintButton"));
                       t.Seconds(1.5f);
                     }},
        ContrastCase{"GameWhileThePictureIsMissing",
                     [](Contrast& t) {
                       std::string pack = OneWordLevels(1);
                       pack.replace(pack.find("p.svg"), 5, "absent.svg");
                       t.Start(pack, 100);
                       t.Seconds(1);
                     }},
        ContrastCase{"EndPanel", [](Contrast& t) { t.FinishCatOf(2); }},
        ContrastCase{"EndPanelAfterTheLastLevel", [](Contrast& t) { t.FinishCatOf(1); }},
        ContrastCase{"AllLevelsDone",
                     [](Contrast& t) {
                       t.OpenOn(app::kGameScene, OneWordLevels(1), 100, 2);
                       t.WaitForCurtain();
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
