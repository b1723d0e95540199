/*
 * Deals the selected word's offered letters out to the buttons and tracks which of them are in
 * use. Start comes first, since it collects the buttons and their authored places. A word change
 * then relabels and centres them and sets the hint line. A tap marks a button used and raises an
 * event, whose listeners may turn it down by clearing the flag; a removed cell gives its button
 * back. The word, its hint and the typed text are read from the shared level state.
 */
#include "kelvash/game/typing_panel.h"

#include <algorithm>

#include "engine/tween.h"

namespace {

void SetActive(const engine::Ref<engine::GameObject>& object, bool active) {
  if (auto* o = object.get()) o->SetActive(active);
}

}  // namespace

// Null when no variable is wired or it holds no state; callers check before use.
GameData* TypingPanel::state() const { return LevelDataVariable ? LevelDataVariable->Value().get() : nullptr; }

// An object in both lists follows the show list, which is applied second.
void TypingPanel::ShowSelectionObjects(bool selected) {
  for (auto& o : HideWhenWordSelected) SetActive(o, !selected);
  for (auto& o : ShowWhenWordSelected) SetActive(o, selected);
}

void TypingPanel::Start() {
  TypingButtons = gameObject()->GetComponentsInChildren<TypingButton>(true);
  authoredPlaces_.clear();
  // A button without a RectTransform still gets an entry, so that index i means the same button in
  // both lists.
  for (auto* b : TypingButtons) {
    auto* rect = b->gameObject()->GetComponent<engine::RectTransform>();
    authoredPlaces_.push_back(rect ? rect->anchoredPosition : engine::Vec2{});
  }
  ShowSelectionObjects(false);
}

// Moves each row by the distance between the middle of its full span and the middle of its shown
// part. With places at x 0, 100, 200 and 300 and two shown, the middles are 150 and 50: the row
// moves by 100, and the shown pair stands at 100 and 200.
void TypingPanel::CentreRows(std::size_t shown) {
  // If the button list was changed after Start, the indexes below would no longer match the
  // places.
  if (authoredPlaces_.size() != TypingButtons.size()) return;
  // A row is the buttons authored at one height.
  std::vector<bool> done(TypingButtons.size(), false);
  for (std::size_t first = 0; first < TypingButtons.size(); ++first) {
    if (done[first]) continue;
    const float y = authoredPlaces_[first].y;
    float rowMin = authoredPlaces_[first].x, rowMax = rowMin;
    float shownMin = 0, shownMax = 0;
    bool any = false;
    std::vector<std::size_t> row;
    for (std::size_t i = first; i < TypingButtons.size(); ++i) {
      if (done[i] || authoredPlaces_[i].y != y) continue;
      done[i] = true;
      row.push_back(i);
      const float x = authoredPlaces_[i].x;
      rowMin = std::min(rowMin, x), rowMax = std::max(rowMax, x);
      if (i < shown) {
        shownMin = any ? std::min(shownMin, x) : x, shownMax = any ? std::max(shownMax, x) : x;
        any = true;
      }
    }
    // A row with nothing shown keeps its authored place. The shift is added to authored positions,
    // not current ones, so repeated calls do not add up.
    const float shift = any ? (rowMin + rowMax) / 2 - (shownMin + shownMax) / 2 : 0;
    for (std::size_t i : row)
      if (auto* rect = TypingButtons[i]->gameObject()->GetComponent<engine::RectTransform>())
        rect->anchoredPosition = {authoredPlaces_[i].x + shift, authoredPlaces_[i].y};
  }
}

void TypingPanel::RefreshTypingButtons() {
  auto* data = state();
  if (!data || !data->selectedWord) return;
  if (auto* hint = HintText.get()) hint->text = data->selectedWord->hint;
  _usedButtons.clear();
  const auto letters = kelvash::game::Characters(data->selectedWord->letters);
  // The level check keeps the offered letters within the buttons there are.
  const std::size_t count = std::min(letters.size(), TypingButtons.size());
  for (std::size_t i = 0; i < count; ++i) {
    TypingButtons[i]->gameObject()->SetActive(true);
    TypingButtons[i]->Init(letters[i]);
    // A button used for an earlier word was shrunk to nothing and has to grow back.
    engine::tween::Scale(TypingButtons[i]->gameObject(), {1, 1, 1}, 0.2f).SetOverwrite();
  }
  // Buttons past the offered letters would still show an earlier word's
  // letters and type them: they go away until a word needs them.
  for (std::size_t i = count; i < TypingButtons.size(); ++i) TypingButtons[i]->gameObject()->SetActive(false);
  CentreRows(count);
}

void TypingPanel::OnWordChanged() {
  RefreshTypingButtons();
  RefreshHintUi(false);
  ShowSelectionObjects(true);
}

// A hint not yet bought shows the buy button and hides the text; a bought one does the reverse, at
// once or after the button has shrunk for a second.
void TypingPanel::RefreshHintUi(bool playRewardAnimation) {
  auto* data = state();
  if (!data || !data->selectedWord) return;
  auto* button = UnlockHintbutton.get();
  auto* hint = HintText.get();
  if (!GameData::Contains(data->unlockedHints, data->selectedWord->word)) {
    if (button) button->SetActive(true);
    if (hint) hint->gameObject()->SetActive(false);
  } else if (playRewardAnimation) {
    if (!button) return;
    engine::Ref<engine::Text> hintRef = HintText;
    engine::Ref<TypingPanel> self = RefTo<TypingPanel>();
    // The scale is put back once the button is hidden, or it would have no size when another word
    // shows it again.
    engine::tween::Scale(button, {0, 0, 0}, 1.0f)
        .SetEase(engine::Ease::InOutBack)
        .OnComplete([self, button, hintRef] {
          button->SetActive(false);
          button->transform.localScale = {1, 1, 1};
          if (auto* h = hintRef.get()) h->gameObject()->SetActive(true);
          // Another word may have been selected meanwhile: it shows its own
          // hint or its own buy button, not the one just bought.
          if (auto* panel = self.get()) panel->RefreshHintUi(false);
        });
  } else {
    if (button) button->SetActive(false);
    if (hint) hint->gameObject()->SetActive(true);
  }
}

void TypingPanel::OnChoiceClicked(TypingButton* button) {
  auto* data = state();
  if (!data || !data->selectedWord || !button) return;
  if (data->GetMaxTypingCells() == static_cast<int>(_usedButtons.size()) || button->used) return;
  // Typed text as long as the word leaves no room for another letter.
  if (kelvash::game::CharacterCount(data->curentTyping) >= kelvash::game::CharacterCount(data->selectedWord->word))
    return;
  // Marked and listed before the event goes out: done afterwards, this would overwrite a
  // listener's refusal.
  button->used = true;
  _usedButtons.push_back(button);
  if (TypingButtonClickedEvent) TypingButtonClickedEvent->Raise(button);
  // The board frees the button again when it has no empty cell for it.
  if (!button->used) {
    std::erase(_usedButtons, button);
    return;
  }
  engine::tween::Scale(button->gameObject(), {0, 0, 0}, 0.2f).SetOverwrite();
}

// Takes back what a tap did: leaving the used list also lowers the count that OnChoiceClicked
// compares with its limit.
void TypingPanel::OnFieldCellRemoved(FieldCell* fieldCell) {
  auto* button = fieldCell ? fieldCell->LetterButton() : nullptr;
  if (!button) return;
  std::erase(_usedButtons, button);
  button->used = false;
  engine::tween::Scale(button->gameObject(), {1, 1, 1}, 0.2f).SetOverwrite();
}

void TypingPanel::OnRewardUnlocked(const kelvash::ads::RewardTypeResponse& response) {
  if (response.rewardType == kelvash::ads::RewardType::UnlockHint) RefreshHintUi(true);
}

void TypingPanel::OnWordFound() { ShowSelectionObjects(false); }
