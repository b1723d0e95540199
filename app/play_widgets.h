#pragma once
// Small components of the authored scenes: labels that follow the game's
// state, the keyboard on the typing panel, and the music loop.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/graphics.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "kelvash/core/game_events.h"

class CrosswordField;
class GameLoader;
class Modal;
class TypingPanel;

namespace app {

// "Level N" of the play state held by `levelData`, in the player's language
// (the text of `key`, its ":nb" the number).
class LevelLabel : public engine::Component {
 public:
  std::shared_ptr<kelvash::core::LevelDataVariable> levelData;
  std::string key = "menu_level";
  void Update() override;
};

// Typed letters press the first free letter button showing that letter
// (case-folded for the locale); a key matching the given or found letter
// shown at the next position of the selected word passes over it, so the
// whole word can be typed. Backspace takes out the last typed letter.
class KeyboardTyping : public engine::Component {
 public:
  engine::Ref<TypingPanel> panel;
  engine::Ref<CrosswordField> field;
  void Start() override;
  void Update() override;
  void Type(const std::string& character);
  void Backspace();

 private:
  // Passes over the shown letter at the next position when it is `wanted`.
  bool PassOver(const std::string& wanted, const std::string& locale);
  std::size_t passed_ = 0;  // positions of the selected word passed over up to here
};

// The back key of the play scene: it closes the open panel, or goes home
// through the curtain when none is open.
class BackKey : public engine::Component {
 public:
  std::vector<engine::Ref<Modal>> panels;
  engine::Ref<GameLoader> loader;
  void Update() override;
};

// Dims a buy button while the coin total is short of its price. It stays
// tappable: a tap still shakes it and opens the shop.
class PriceDimmer : public engine::Component {
 public:
  std::function<int()> price;
  float dimmedAlpha = 0.45f;
  void Start() override;
  void Update() override;

 private:
  void Show(bool dimmed);
  std::vector<std::pair<engine::Graphic*, engine::Color>> looks_;  // each part's own colour
  int shown_ = -1;  // the look shown: -1 none yet, 0 normal, 1 dimmed
};

// The play scene opened with every level of the pack done (no level for the
// saved progress, and no play state to show): `screen`, which says so and
// leads home, is shown in place of an empty board, whose parts in `hide` go.
// Checked when the scene starts with the pack loaded, and when the pack loads.
// A scene opened before the pack was read, with a level to play once it is,
// is built again so the board shows that level.
class AllLevelsDone : public engine::Component {
 public:
  engine::Ref<engine::GameObject> screen;
  std::vector<engine::Ref<engine::GameObject>> hide;
  std::shared_ptr<kelvash::core::LevelDataVariable> levelData;
  void Start() override;
  void Check();

 private:
  bool builtEmpty_ = false;
};

// Keeps the game's music theme looping through the music group.
class MusicLoop : public engine::Component {
 public:
  std::string sound = "music_theme";
  void Start() override;
};

// Upper case of one character for matching keys to letters: ASCII, Latin-1,
// Latin Extended-A pairs, Greek and Cyrillic; Turkish dotted and dotless i.
std::string FoldCase(const std::string& character, const std::string& locale);

}  // namespace app
