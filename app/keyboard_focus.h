#pragma once
// The whole game from the keyboard: Tab and Shift+Tab select the next and
// the previous unfound word of the board; the arrows move a drawn focus
// between the buttons a tap could reach, and Enter presses the focused one.
#include <string>

#include "engine/object.h"
#include "engine/ref.h"

class CrosswordField;

namespace app {

// Tab selects the unfound word after the selected one (or after the word
// last selected, once it is found) in the level's order, wrapping around;
// Shift+Tab the one before it. With no word selected yet, Tab starts at the
// first word and Shift+Tab at the last.
class WordFocus : public engine::Component {
 public:
  engine::Ref<CrosswordField> field;
  void Update() override;
  // Selects the unfound word `step` (1 or -1) places on; false when there is
  // none other than the selected one.
  bool Move(int step);

 private:
  std::string anchor_;  // the word selected last
};

// The focused button, drawn with an outline (`Canvas/FocusRing`, laid over
// it). The arrows move the focus to the nearest reachable button in their
// direction (the first one when nothing is focused yet); Enter presses it,
// as a tap does. A focused button that a panel covers or that goes away
// loses the focus.
class ButtonFocus : public engine::Component {
 public:
  void Update() override;
  void OnDestroy() override;
  engine::GameObject* focused() const;
  static constexpr const char* kRingName = "FocusRing";
  static constexpr float kRingWidth = 5;  // points, outside the button

 private:
  void Focus(engine::GameObject* button);
  void Move(float dx, float dy);
  void Press();
  engine::Ref<engine::GameObject> focused_;
  engine::Ref<engine::GameObject> ring_;
};

}  // namespace app
