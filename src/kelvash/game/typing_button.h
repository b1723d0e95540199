#pragma once
// One letter button of the typing panel.
#include <string>

#include "engine/graphics.h"
#include "engine/object.h"
#include "engine/ref.h"

class TypingButton : public engine::Component {
 public:
  // Shows `letter` (one character) and makes the button free again.
  void Init(const std::string& letter);

  engine::Ref<engine::Text> text;  // authored: the button's label
  std::string letter;
  // True while its letter is in a cell; the board clears it again when it
  // finds no empty cell for a press.
  bool used = false;
};
