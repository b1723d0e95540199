/*
 * Small components around the board: keyboard typing, the level label, the back key, price
 * dimming, the end screen and looping music. Typed text is split into characters and folded to
 * capitals; each character then either passes over a letter already shown or uses up a free button
 * of the panel. `passed_` carries the place in the word from key to key, and a change of the
 * selected word sets it back to 0.
 */
#include "app/play_widgets.h"

#include <algorithm>

#include "engine/input.h"
#include "engine/world.h"
#include "kelvash/audio/audio_manager.h"
#include "kelvash/game/crossword_field.h"
#include "kelvash/game/game_manager.h"
#include "kelvash/game/levels.h"
#include "kelvash/game/typing_panel.h"
#include "kelvash/localization/localization_manager.h"
#include "kelvash/serialization/save_manager.h"
#include "kelvash/game/game_loader.h"
#include "kelvash/ui/modal.h"

namespace app {

namespace {

// Reads the first UTF-8 character only. The lead byte gives the length n, and 0x7F >> n masks off
// its length bits: for C3 A9, n is 2, C3 & 1F is 3, and (3 << 6) | 29 gives E9. An empty string
// gives 0.
char32_t Decode(const std::string& s) {
  if (s.empty()) return 0;
  const auto b = static_cast<unsigned char>(s[0]);
  if (b < 0x80) return b;
  const int n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  char32_t cp = b & (0x7F >> n);
  for (int i = 1; i < n && i < static_cast<int>(s.size()); ++i) cp = (cp << 6) | (s[i] & 0x3F);
  return cp;
}

std::string Encode(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

std::string CurrentLocale() {
  auto* localization = kelvash::localization::LocalizationManager::Instance();
  return localization ? localization->GetCurrentLocale() : std::string();
}

}  // namespace

// The Turkish pairs go first, since the ASCII rule would turn their i into a dotless I. From 0x100
// to 0x17F capitals are mostly even with the small letter one above (0x105 to 0x104), but in the
// two inner ranges they are odd (0x13A to 0x139), hence the two parity tests. Characters outside
// the ranges come back unchanged.
std::string FoldCase(const std::string& character, const std::string& locale) {
  char32_t c = Decode(character);
  if (locale == "tr") {
    if (c == U'i') return Encode(U'İ');
    if (c == U'ı') return Encode(U'I');
  }
  if (c >= U'a' && c <= U'z') c -= 32;
  else if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) c -= 32;
  else if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && (c % 2 == 1) && !(c >= 0x139 && c <= 0x148) &&
           !(c >= 0x179 && c <= 0x17E))
    c -= 1;
  else if (((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) && c % 2 == 0)
    c -= 1;
  else if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) c -= 32;
  else if (c >= 0x430 && c <= 0x44F) c -= 32;
  else if (c >= 0x450 && c <= 0x45F) c -= 80;
  return Encode(c);
}

void LevelLabel::Update() {
  auto* text = gameObject()->GetComponent<engine::Text>();
  if (!text || !levelData) return;
  // Nothing to say until the tables are chosen with the save.
  auto* localization = kelvash::localization::LocalizationManager::Instance();
  if (!localization || !localization->currentTrans) return;
  auto state = levelData->Value();
  int number = 0;
  if (state && state->currentLevel) {
    number = state->currentLevel->level;
  } else if (auto* saves = kelvash::serialization::SaveManager::Instance()) {
    number = saves->GetSavedData()->getGameData()->level;
  } else {
    return;
  }
  std::string shown = localization->translate(key);
  const auto nb = std::to_string(number);
  // The search goes on after the inserted number, so the new text is not scanned again; ":nb" with
  // 12 resumes two characters on.
  for (auto at = shown.find(":nb"); at != std::string::npos; at = shown.find(":nb", at + nb.size()))
    shown.replace(at, 3, nb);
  if (text->text != shown) text->text = shown;
}

void KeyboardTyping::Start() {
  // A newly selected word is typed from its start.
  if (auto* board = field.get(); board && board->WordChangedEvent)
    board->WordChangedEvent->Register(*this, [this] { passed_ = 0; });
}

void KeyboardTyping::Update() {
  if (world().input().GetKeyDown(engine::Key::Backspace)) Backspace();
  const auto& typed = world().input().inputString();
  if (typed.empty()) return;
  std::vector<std::string> characters;
  try {
    characters = kelvash::game::Characters(typed);
  } catch (const std::exception&) {
    return;  // the platform hands us UTF-8; anything else is not a key
  }
  for (const auto& c : characters) Type(c);
}

// PassOver is asked first, or a letter that already stands on the board would use up a button.
// Otherwise one character takes at most one button, the first match that is unused and active;
// with no match the key does nothing.
void KeyboardTyping::Type(const std::string& character) {
  auto* typing = panel.get();
  if (!typing) return;
  const auto locale = CurrentLocale();
  const auto wanted = FoldCase(character, locale);
  if (PassOver(wanted, locale)) return;
  for (auto* button : typing->TypingButtons) {
    if (button->used || !button->gameObject()->activeInHierarchy()) continue;
    if (FoldCase(button->letter, locale) != wanted) continue;
    typing->OnChoiceClicked(button);
    return;
  }
}

// Steps over a shown letter when the player types the word in full. Take CAT with the A already
// shown: after C is typed `next` is 1, so A matches and `passed_` becomes 2. For T, `next` is 2
// and that cell is not shown, so false sends the letter on to the buttons.
bool KeyboardTyping::PassOver(const std::string& wanted, const std::string& locale) {
  auto* board = field.get();
  auto state = board && board->gameData ? board->gameData->Value() : nullptr;
  if (!state || !state->selectedWord) return false;
  auto it = board->wordsCells.find(state->selectedWord->word);
  if (it == board->wordsCells.end()) return false;
  const auto& cells = it->second;
  // The next position: after the last letter typed into this word and after
  // the last pass. A crossing cell found with an earlier word still holds the
  // button it was typed with there; it counts as shown, not as typed.
  std::size_t next = 0;
  for (std::size_t i = 0; i < cells.size(); ++i)
    if (cells[i]->LetterButton() && !cells[i]->IsFoundOrUnlocked()) next = i + 1;
  next = std::max(next, passed_);
  if (next >= cells.size() || !cells[next]->IsFoundOrUnlocked()) return false;
  if (FoldCase(cells[next]->RightLetter(), locale) != wanted) return false;
  passed_ = next + 1;
  return true;
}

// Undoes the button used last, by looking for the cell that holds it. If `passed_` is 2 and the
// letter comes out of cell 0, `passed_` drops to 0, so the shown letter between has to be passed
// again.
void KeyboardTyping::Backspace() {
  auto* typing = panel.get();
  auto* board = field.get();
  if (!typing || !board || typing->_usedButtons.empty()) return;
  auto* last = typing->_usedButtons.back();
  for (auto& [word, cells] : board->wordsCells)
    for (std::size_t i = 0; i < cells.size(); ++i)
      if (cells[i]->GetTypingButton() == last) {
        // Passes beyond the letter taken out are undone with it.
        passed_ = std::min(passed_, i);
        // Returning here ends both loops, so nothing walks the cells after RemoveCell has changed
        // the board.
        return board->RemoveCell(cells[i]);
      }
}

// One press does one thing: it closes the first open panel in the order of `panels`, and only with
// none open does it lead to the main menu.
void BackKey::Update() {
  if (!world().input().backKeyDown()) return;
  for (auto& panel : panels) {
    if (auto* modal = panel.get(); modal && modal->gameObject()->activeInHierarchy()) {
      modal->Close();
      return;
    }
  }
  if (auto* curtain = loader.get()) curtain->ToMainMenu();
}

void PriceDimmer::Start() {
  // The button's own picture, its label and its price tag; other children
  // keep their look.
  auto keep = [this](engine::GameObject* o) {
    if (!o) return;
    if (auto* image = o->GetComponent<engine::Image>()) looks_.emplace_back(image, image->color);
    if (auto* text = o->GetComponent<engine::Text>()) looks_.emplace_back(text, text->color);
  };
  keep(gameObject());
  keep(gameObject()->FindChild("Label"));
  if (auto* price = gameObject()->FindChild("Price")) {
    keep(price->FindChild("CoinIcon"));
    keep(price->FindChild("Amount"));
  }
}

// The price is asked for on each update, so the look follows changes in both price and coins.
// Coins equal to the price are enough and leave the button undimmed.
void PriceDimmer::Update() {
  auto* saves = kelvash::serialization::SaveManager::Instance();
  if (!saves || !price) return;
  Show(saves->GetSavedData()->coins < price());
}

void PriceDimmer::Show(bool dimmed) {
  if (shown_ == static_cast<int>(dimmed)) return;
  shown_ = dimmed;
  for (auto& [graphic, color] : looks_) {
    // Starts again from the colour stored in Start, so the alpha factor cannot pile up: 0.5
    // applied twice would otherwise leave 0.25.
    graphic->color = color;
    if (dimmed) graphic->color.a *= dimmedAlpha;
  }
}

void AllLevelsDone::Start() {
  auto state = levelData ? levelData->Value() : nullptr;
  // Has to be set before Check, which reads it to tell a scene built without a level from one that
  // had its level from the start.
  builtEmpty_ = !(state && state->currentLevel);
  auto* manager = GameManager::Instance();
  if (manager && manager->Levels) Check();
}

void AllLevelsDone::Check() {
  auto* manager = GameManager::Instance();
  if (!manager || !manager->Levels) return;
  auto state = levelData ? levelData->Value() : nullptr;
  const bool levelShown = state && state->currentLevel;
  if (manager->GetCurrentLevel()) {
    // Opened before the pack was read (a scene named on the command line): the
    // board was built with nothing on it, so the scene is built again with it.
    auto* scene = world().activeScene();
    if (builtEmpty_ && levelShown && scene) {
      // Cleared before the load, so another Check on this component does not ask for the scene
      // again.
      builtEmpty_ = false;
      world().LoadScene(scene->name());
    }
    return;
  }
  if (levelShown) return;  // a level is on the board (its end panel says the rest)
  // Reached only when the levels are read, the manager has no current one and none is on the
  // board.
  if (auto* o = screen.get()) o->SetActive(true);
  for (auto& part : hide)
    if (auto* o = part.get()) o->SetActive(false);
}

void MusicLoop::Start() {
  auto* audio = kelvash::audio::AudioManager::Instance();
  if (!audio) return;
  for (auto& s : audio->sounds) {
    if (s.name != sound) continue;
    auto* source = s.source.get();
    if (!source) return;
    // Looping is set even on a source that is already playing, while Play is called only on a
    // silent one, so running music is not started over.
    source->loop = true;
    if (!source->isPlaying()) source->Play();
    return;
  }
}

}  // namespace app
