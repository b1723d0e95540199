/*
 * Resets letter, label and used flag together; a missing label is skipped.
 */
#include "kelvash/game/typing_button.h"

void TypingButton::Init(const std::string& value) {
  letter = value;
  if (auto* label = text.get()) label->text = value;
  used = false;
}
