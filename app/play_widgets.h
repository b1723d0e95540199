#pragma once
// Small components of the authored scenes: labels that follow the game's
// state, the keyboard on the typing panel, and the music loop.
#include <memory>
#include <string>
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

// "Level N" of the play state held by `levelData`.
class LevelLabel : public engine::Component {
 public:
  std::shared_ptr<kelvash::core::LevelDataVariable> levelData;
  std::string prefix = "Level ";
  void Update() override;
};

// Typed letters press the first free letter button showing that letter
// (case-folded for the locale); Backspace takes out the last typed letter.
class KeyboardTyping : public engine::Component {
 public:
  engine::Ref<TypingPanel> panel;
  engine::Ref<CrosswordField> field;
  void Update() override;
  void Type(const std::string& character);
  void Backspace();
};

// The back key of the play scene: it closes the open panel, or goes home
// through the curtain when none is open.
class BackKey : public engine::Component {
 public:
  std::vector<engine::Ref<Modal>> panels;
  engine::Ref<GameLoader> loader;
  void Update() override;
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
