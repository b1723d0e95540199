#pragma once
// How the dialogs that services draw over the game (the login dialogs, the
// rating dialog, the test store, the house ads) look and read: the game's
// palette and rounded shape, and its texts in the player's language. The
// services sit below the game, so the game hands them both: its scene
// builder sets the look once, with a `translate` that asks the game's
// translation tables. Unset, the dialogs use the same palette and English.
//
// Main thread: dialogs are built and their texts changed in frame updates.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/graphics.h"

namespace services::dialogs {

struct Look {
  engine::Color dim{0, 0, 0, 0.33f};                                           // over the window behind a dialog
  engine::Color backdrop{0x21 / 255.0f, 0x26 / 255.0f, 0x44 / 255.0f, 0.97f};  // a full-window ad
  engine::Color card{0x2E / 255.0f, 0x35 / 255.0f, 0x60 / 255.0f, 1};          // a dialog's card
  engine::Color row{0x3A / 255.0f, 0x43 / 255.0f, 0x78 / 255.0f, 1};           // rows and second buttons on a card
  engine::Color accent{1.0f, 0xD6 / 255.0f, 0x59 / 255.0f, 1};                 // titles, the main button, codes
  engine::Color accentInk{0x24 / 255.0f, 0x26 / 255.0f, 0x40 / 255.0f, 1};     // text on the accent and on a field
  engine::Color text{1, 1, 1, 1};                                              // text on a card or a row
  engine::Color soft{0.78f, 0.82f, 0.95f, 1};                                  // second text on a card
  engine::Color field{1, 1, 1, 1};                                             // a text field
  engine::Color fieldHint{0x5A / 255.0f, 0x5E / 255.0f, 0x78 / 255.0f, 1};     // a field's hint while empty
  engine::Color error{1.0f, 0x8A / 255.0f, 0x8A / 255.0f, 1};                  // a refusal, on a card
  // The rounded rectangle of cards, rows and buttons; none draws plain rectangles.
  std::shared_ptr<engine::Sprite> rounded = DefaultRounded();
  // The player's text for a key, or the key itself (or nothing) when the
  // tables have none; unset, every text is the dialog's own English.
  std::function<std::string(const std::string& key)> translate;

  static std::shared_ptr<engine::Sprite> DefaultRounded();
};

// The look every dialog opened from now on takes.
void SetLook(Look look);
Look CurrentLook();

// The text for `key` in the player's language; `english` when no table has
// one (no translate set, the key missing or translated as itself).
std::string Say(const std::string& key, std::string_view english);
// The same, with `placeholder` (":nb", ":url") replaced by `value` wherever it
// stands; a translation that lost its placeholder falls back to `english`,
// so the number or address is never dropped.
std::string Say(const std::string& key, std::string_view english, std::string_view placeholder,
                std::string_view value);

// A text of a dialog on `o`, kept inside its box: wrapped where the line may
// break (a button's label stays on one line: `wrap` false) and shrunk down
// to three fifths of `size` when it does not fit; `key` names it when even
// that is not enough. It lets taps through.
engine::Text* AddWords(engine::GameObject* o, const std::string& key, const std::string& text, float size,
                       engine::Color color, bool bold, bool wrap = true);
// The label of a button `width` x `height` on `button`, on one line clear of
// its rounded ends.
engine::Text* AddButtonLabel(engine::World& w, engine::GameObject* button, float width, float height,
                             const std::string& key, const std::string& text, float size, engine::Color color);

// A rounded image of `color` on `o`, taking taps unless `takesHits` is false.
engine::Image* AddShape(engine::GameObject* o, const Look& look, engine::Color color, bool takesHits = true);

}  // namespace services::dialogs
