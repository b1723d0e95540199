#include "app/autoplay.h"

#include <algorithm>
#include <functional>
#include <ostream>
#include <random>

#include "app/backend_setup.h"
#include "app/game_scenes.h"
#include "engine/draw_list.h"
#include "engine/frame_loop.h"
#include "engine/input.h"
#include "engine/platform.h"
#include "engine/tween.h"
#include "kelvash/game/crossword_field.h"
#include "kelvash/game/game_manager.h"
#include "kelvash/game/typing_panel.h"
#include "kelvash/serialization/save_manager.h"
#include "services/house_ads.h"

namespace app {
namespace {

constexpr float kStep = 1.0f / 60;
constexpr engine::Vec2 kScreen{720, 1280};

class Player {
 public:
  Player(engine::World& world, const AutoplayOptions& options, std::ostream& out)
      : world_(world), random_(options.seed), out_(out) {}

  int Run(int levels) {
    world_.LoadSceneNow(kMainMenuScene);
    Frame();
    if (!WaitReal([] { return GameManager::Instance() && GameManager::Instance()->Levels; })) {
      out_ << "autoplay: the level pack never loaded\n";
      return 1;
    }
    if (!GameManager::Instance()->GetCurrentLevel()) {
      out_ << "autoplay: no level left to play\n";
      return 0;
    }
    WaitForCurtain();
    ClaimRewards();
    if (!Tap(world_.FindObject("PlayButton"))) {
      out_ << "autoplay: no play button on the menu\n";
      return 1;
    }
    int played = 0;
    while (played < levels) {
      auto level = GameManager::Instance()->GetCurrentLevel();
      if (!level) {
        out_ << "autoplay: no level left to play\n";
        break;
      }
      if (!PlayLevel(*level)) return 1;
      ++played;
      const End end = EndLevel(*level, played < levels);
      if (end == End::Failed) return 1;
      if (end == End::MaxLevel) {
        out_ << "autoplay: every level of the pack is done\n";
        break;
      }
    }
    out_ << "autoplay: " << played << " level(s) completed, coins " << Coins() << "\n";
    return 0;
  }

 private:
  enum class End { Next, MaxLevel, Failed };

  static int SavedLevel() {
    return kelvash::serialization::SaveManager::Instance()->GetSavedData()->getGameData()->level;
  }
  static int Coins() { return kelvash::serialization::SaveManager::Instance()->GetSavedData()->coins; }

  void Frame() {
    SettleOutsideWork(world_);
    loop_.Frame(world_, platform_, kStep);
  }

  // An object that is on, drawn and not moving: ready for a finger.
  bool Ready(const engine::GameObject* object) {
    engine::ScreenRect rect;
    return object && object->activeInHierarchy() && !engine::tween::IsTweening(object) &&
           object->transform.localScale.x > 0.99f && DrawnRect(object, rect);
  }

  // An ad over the window: sat through to the end of its countdown, then closed.
  void SitThroughAd() {
    auto* overlay = world_.FindObject(services::ads::kAdOverlayName);
    auto* house = overlay ? overlay->GetComponent<services::ads::HouseAdOverlay>() : nullptr;
    if (!house) return;
    out_ << (house->rewarded ? "rewarded ad" : "interstitial ad") << " shown\n";
    for (int i = 0; i < 1200 && !house->countdownEnded(); ++i) Frame();
    Wait(0.3f);
    if (auto* close = overlay->FindChild("CloseButton")) Tap(close);
    Wait(0.3f);
  }

  // After the last word: the end panel plays; now and then the double-coins
  // ad is watched; the next button leads on (through the rating dialog when
  // it comes up), unless this was the last level asked for.
  End EndLevel(const Level& level, bool goOn) {
    // A second press after "Ad not ready yet." finds the ad that the first one asked for.
    int doubleAsks = 0;
    bool doubled = false;
    auto* oldBoard = world_.FindObjectOfType<CrosswordField>();
    const auto old = oldBoard ? oldBoard->RefTo<CrosswordField>() : engine::Ref<CrosswordField>();
    for (int i = 0; i < 60 * 60; ++i) {
      SitThroughAd();
      if (auto* notice = world_.FindObject("MaxLevelReached"); notice && notice->activeInHierarchy()) {
        out_ << "level " << level.level << ": end panel shows the max-level notice\n";
        return End::MaxLevel;
      }
      auto* next = world_.FindObject("NextButton");
      if (!Ready(next)) {
        Frame();
        continue;
      }
      auto* doubleCoins = world_.FindObject("DoubleCoinsButton");
      if (!doubled && Ready(doubleCoins) && (doubleAsks == 0 ? Chance(0.4) : doubleAsks < 2)) {
        ++doubleAsks;
        const int before = Coins();
        Tap(doubleCoins);
        Wait(0.5f);
        SitThroughAd();
        Wait(1.5f);
        doubled = Coins() > before;
        out_ << "level " << level.level << ": double-coins button, coins " << before << " -> " << Coins() << "\n";
        continue;
      }
      if (!goOn) return End::Next;
      Tap(next);
      Wait(0.3f);
      if (auto* dialog = world_.FindObject("RateDialog")) {
        out_ << "level " << level.level << ": rating dialog\n";
        (void)dialog;
        Tap(world_.FindObject("RateDialogLater"));
        Wait(0.5f);
        Tap(world_.FindObject("NextButton"));
      }
      // The curtain falls and the game scene comes back with the next level.
      if (!WaitReal([this, &old] {
            auto* board = world_.FindObjectOfType<CrosswordField>();
            return !old.get() && board && board->_level;
          })) {
        out_ << "autoplay: the next level never came after level " << level.level << "\n";
        return End::Failed;
      }
      return End::Next;
    }
    out_ << "autoplay: the end panel of level " << level.level << " never offered the next level\n";
    return End::Failed;
  }

  void Wait(float seconds) {
    for (int i = 0, n = std::max(1, static_cast<int>(seconds / kStep + 0.5f)); i < n; ++i) Frame();
  }

  // Frames until `done`, at most 10 s of game time. Each frame settles the
  // outside work first, so the frames run depend on nothing but the input.
  bool WaitReal(const std::function<bool()>& done) {
    for (int i = 0; i < static_cast<int>(10 / kStep) && !done(); ++i) Frame();
    return done();
  }

  // Where `object` was drawn in the frame on screen; false when it was not.
  bool DrawnRect(const engine::GameObject* object, engine::ScreenRect& rect) {
    for (const auto& item : loop_.lastFrame().items)
      if (item.object == object && item.rect.w > 0 && item.rect.h > 0) return rect = item.rect, true;
    return false;
  }

  // A press and a release at `p`, a frame apart, as a finger would.
  void TapAt(engine::Vec2 p) {
    platform_.QueueEvents([p](engine::Input& input) { input.PointerDown(engine::Input::kMouse, p); });
    Frame();
    platform_.QueueEvents([p](engine::Input& input) { input.PointerUp(engine::Input::kMouse, p); });
    Frame();
  }

  bool Tap(const engine::GameObject* object) {
    engine::ScreenRect rect;
    if (!object || !DrawnRect(object, rect)) return false;
    TapAt(rect.center());
    return true;
  }

  // The curtain takes every tap while it is shown.
  bool WaitForCurtain() {
    for (int i = 0; i < 300; ++i) {
      auto* curtain = world_.FindObject("Curtain");
      if (!curtain || !curtain->activeInHierarchy()) return true;
      Frame();
    }
    return false;
  }

  bool PlayLevel(const Level& level) {
    Wait(0.2f);
    if (!WaitReal([this] {
          auto* board = world_.FindObjectOfType<CrosswordField>();
          return world_.activeScene()->name() == kGameScene && board && board->_level;
        })) {
      out_ << "autoplay: level " << level.level << " never reached the board\n";
      return false;
    }
    WaitForCurtain();
    auto* board = world_.FindObjectOfType<CrosswordField>();
    auto* panel = world_.FindObjectOfType<TypingPanel>(true);
    auto state = GameManager::Instance()->levelData->Value();
    for (const auto& word : board->_level->words) {
      if (IsFound(*state, word->word)) continue;
      if (!PlayWord(*board, *panel, *state, word)) {
        out_ << "level " << level.level << ": word " << word->word << " NOT found\n";
        return false;
      }
      out_ << "level " << level.level << ": word " << word->word << " found\n";
    }
    out_ << "level " << level.level << " complete: " << board->_level->words.size() << " words\n";
    return true;
  }

  static bool IsFound(const GameData& state, const std::string& word) {
    return std::find(state.wordsFound->begin(), state.wordsFound->end(), word) != state.wordsFound->end();
  }

  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }

  // Where to tap to select `word`: over one of its empty cells, one that no
  // other word shares when there is one, so the tap reaches this word's strip.
  bool SelectWord(CrosswordField& board, const std::shared_ptr<WordData>& word) {
    const auto& cells = board.wordsCells[word->word];
    std::vector<FieldCell*> empty;
    for (auto* c : cells)
      if (!c->gameObject()->activeSelf()) empty.push_back(c);
    auto shared = [&](FieldCell* c) {
      int n = 0;
      for (auto& [w, list] : board.wordsCells) n += std::count(list.begin(), list.end(), c) > 0;
      return n > 1;
    };
    std::stable_partition(empty.begin(), empty.end(), [&](FieldCell* c) { return !shared(c); });
    WordHighlighter* strip = nullptr;
    for (auto* h : board._wordHighlighters)
      if (h->word == word) strip = h;
    engine::ScreenRect rect;
    if (!strip || !DrawnRect(strip->gameObject(), rect)) return false;
    if (empty.empty()) {
      TapAt({rect.x + 2, rect.y + 2});  // the strip's rim shows round its cells
      return true;
    }
    // The empty cell's place on screen: its share of the strip along the word.
    const auto index = static_cast<float>(std::find(cells.begin(), cells.end(), empty.front()) - cells.begin());
    const float share = (index + 0.5f) / static_cast<float>(cells.size());
    TapAt(word->vertical ? engine::Vec2{rect.x + rect.w / 2, rect.y + rect.h * share}
                         : engine::Vec2{rect.x + rect.w * share, rect.y + rect.h / 2});
    return true;
  }

  TypingButton* FreeButton(TypingPanel& panel, const std::function<bool(const std::string&)>& wanted) {
    for (auto* b : panel.TypingButtons)
      if (!b->used && b->gameObject()->activeInHierarchy() && wanted(b->letter)) return b;
    return nullptr;
  }

  bool PlayWord(CrosswordField& board, TypingPanel& panel, GameData& state, const std::shared_ptr<WordData>& word) {
    if (!SelectWord(board, word)) return false;
    Wait(0.3f);
    if (state.selectedWord != word) return false;
    const auto& cells = board.wordsCells[word->word];
    for (int guard = 0; guard < 64; ++guard) {
      if (IsFound(state, word->word)) return true;
      auto next = std::find_if(cells.begin(), cells.end(), [](FieldCell* c) { return !c->gameObject()->activeSelf(); });
      if (next == cells.end()) {
        Wait(1.6f);  // the last letter grows in, then the check and the hop
        continue;
      }
      FieldCell* cell = *next;
      if (auto* free = world_.FindObject("FreeCoinsButton"); Ready(free) && Coins() <= 70 && Chance(0.3)) {
        const int before = Coins();
        Tap(free);
        Wait(0.5f);
        SitThroughAd();
        Wait(1.0f);
        out_ << "free-coins button, coins " << before << " -> " << Coins() << "\n";
        continue;
      }
      if (Coins() < 10 && Chance(0.25)) {
        BuyCoins();
        continue;
      }
      const auto coins = Coins();
      if (Chance(0.1) && coins >= 10) {
        Tap(world_.FindObject("BuyLetterButton"));
        Wait(1.5f);
        continue;
      }
      if (Chance(0.15)) {
        if (auto* wrong = FreeButton(panel, [&](const std::string& l) { return l != cell->RightLetter(); })) {
          Tap(wrong->gameObject());
          Wait(0.5f);
          if (cell->GetTypingButton()) {
            Wait(1.0f);  // a full wrong word shakes first
            TapCellLetter(*cell);
            Wait(0.6f);
          }
          continue;
        }
      }
      auto* right = FreeButton(panel, [&](const std::string& l) { return l == cell->RightLetter(); });
      if (!right) return false;
      Tap(right->gameObject());
      Wait(0.45f);
    }
    return IsFound(state, word->word);
  }

  void TapCellLetter(FieldCell& cell) { Tap(cell.gameObject()); }

  static engine::GameObject* Child(engine::GameObject* o, const std::string& name) {
    return o ? o->FindChild(name) : nullptr;
  }

  // Today's daily rewards and the gift, when they are there to take.
  void ClaimRewards() {
    if (Tap(world_.FindObject("DailyRewardsButton"))) {
      Wait(0.6f);
      auto* content = Child(world_.FindObject("DailyRewardsPanel"), "Content");
      for (int n = 1; n <= 8; ++n) {
        auto* claim = Child(Child(content, "Day_" + std::to_string(n)), "Claim");
        if (!Ready(claim)) continue;
        const int before = Coins();
        Tap(claim);
        Wait(0.3f);
        out_ << "daily reward, day " << n << ", coins " << before << " -> " << Coins() << "\n";
      }
      Tap(Child(content, "CloseButton"));
      Wait(0.5f);
    }
    if (Tap(world_.FindObject("GiftButton"))) {
      Wait(0.6f);
      auto* panel = world_.FindObject("GiftPanel");
      if (auto* claim = Child(panel, "Claim"); Ready(claim)) {
        const int before = Coins();
        Tap(claim);
        Wait(0.3f);
        out_ << "gift, coins " << before << " -> " << Coins() << "\n";
      }
      Tap(Child(Child(panel, "Content"), "CloseButton"));
      Wait(0.5f);
    }
  }

  // Short of coins: a small pack from the test store (the small ones keep the
  // interstitials, which the run also meets).
  void BuyCoins() {
    if (!Tap(world_.FindObject("ShopButton"))) return;
    Wait(0.6f);
    const std::string id = Chance(0.5) ? "coins_100" : "coins_250";
    const int before = Coins();
    if (Tap(world_.FindObject("Pack_" + id))) {
      Wait(0.3f);
      Tap(Child(world_.FindObject("TestStore"), "BuyButton"));
      Wait(0.5f);
      out_ << "bought " << id << ", coins " << before << " -> " << Coins() << "\n";
    }
    Tap(Child(Child(world_.FindObject("ShopModal"), "Content"), "CloseButton"));
    Wait(0.5f);
  }

  engine::World& world_;
  engine::HeadlessPlatform platform_{kScreen};
  engine::FrameLoop loop_;
  std::mt19937 random_;
  std::ostream& out_;
};

}  // namespace

int RunAutoplay(engine::World& world, const AutoplayOptions& options, std::ostream& out) {
  return Player(world, options, out).Run(options.levels);
}

}  // namespace app
