/*
 * Builds the board from the current level and runs the typing of one selected word at a time.
 * Clicking a strip sets selectedWord in the shared game data; a pressed letter goes into that
 * word's first hidden cell, and once it has arrived the typed text is rebuilt from the cells and
 * compared with the word. A match is saved and announced, and a full but wrong text shakes the
 * cells. Crossing words share one cell object. UpdateCurrentTyping has to run before
 * CheckIfWordFound, which reads only the rebuilt text.
 */
#include "kelvash/game/crossword_field.h"

#include <algorithm>

#include "engine/tween.h"
#include "kelvash/audio/audio_manager.h"
#include "kelvash/game/save_progress.h"
#include "kelvash/serialization/save_manager.h"

namespace {

const std::vector<FieldCell*> kNoCells;

}  // namespace

GameData* CrosswordField::state() const { return gameData ? gameData->Value().get() : nullptr; }

void CrosswordField::Start() { BuildBoard(); }

CrosswordField::View CrosswordField::ViewFor(engine::Vec2 first, engine::Vec2 last, float cellScale, const Band& band) {
  constexpr float kScreenWidth = 720, kScreenHeight = 1280;
  const float width = (last.x - first.x + 1) * cellScale, height = (last.y - first.y + 1) * cellScale;
  const float room = band.bottom - band.top - 2 * band.margin;
  // The tightest of three limits wins: band height, screen width, cell size. With the default
  // band, a 5 by 5 grid at scale 1.8 is 9 units each way, giving 436/9 = 48.4, 696/9 = 77.3 and
  // 94/1.8 = 52.2, so the height decides.
  const float pointsPerUnit =
      std::min({room / height, (kScreenWidth - 2 * band.margin) / width, band.maxCell / cellScale});
  // Grid rows go down the world's y axis.
  const engine::Vec2 centre{cellScale * (first.x + last.x) * 0.5f, -cellScale * (first.y + last.y) * 0.5f};
  // Raising the camera puts the board lower on screen. The default band's middle is 700, 60 points
  // below the screen's 640, so at 48.4 points per unit the eye rises by about 1.24 units.
  const float below = (band.top + band.bottom) * 0.5f - kScreenHeight * 0.5f;
  return {{centre.x, centre.y + below / pointsPerUnit}, kScreenHeight * 0.5f / pointsPerUnit};
}

void CrosswordField::BuildBoard() {
  auto* data = state();
  if (!data || !data->currentLevel || !cellTemplate || !highlighterTemplate) return;
  _level = data->currentLevel;
  const int columns = _level->gridSize.x, rows = _level->gridSize.y;
  // Row by row, one slot per grid square, so a later word finds the cell an earlier one made at a
  // crossing. Word positions must lie inside gridSize, as the index is used directly.
  std::vector<FieldCell*> slots(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), nullptr);
  // Starts with the corners crossed, so the first cell placed sets both. If no cell is placed they
  // stay crossed and the camera is not moved.
  engine::Vec2 first{static_cast<float>(columns), static_cast<float>(rows)}, last{0, 0};

  for (const auto& word : _level->words) {
    const bool found = GameData::Contains(data->wordsFound, word->word);
    const auto letters = kelvash::game::Characters(word->word);
    const auto positions = kelvash::game::WordCells(*word);
    std::vector<FieldCell*> cells;
    cells.reserve(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
      const auto at = positions[i];
      const auto key = kelvash::game::CellKey(at.x, at.y);
      auto& slot = slots[static_cast<std::size_t>(at.y) * static_cast<std::size_t>(columns) +
                         static_cast<std::size_t>(at.x)];
      if (slot) {
        // A crossing: the later word may show the shared cell as found or given.
        if (slot->Status() != FieldLetterStatus::Found) {
          if (found) slot->Init(letters[i], key, FieldLetterStatus::Found);
          else if (data->IsCellUnlocked(at.x, at.y)) slot->Init(letters[i], key, FieldLetterStatus::Unlocked);
        }
      } else {
        slot = cellTemplate(gameObject());
        slot->gameObject()->SetName("Cell_" + std::to_string(at.x) + "_" + std::to_string(at.y));
        const auto status = found                              ? FieldLetterStatus::Found
                            : data->IsCellUnlocked(at.x, at.y) ? FieldLetterStatus::Unlocked
                                                               : FieldLetterStatus::Default;
        slot->Init(letters[i], key, status);
        // Connected only where the cell is created, so a click on a crossing is not handled twice.
        slot->OnCellClicked.Connect(*this, [this](FieldCell* cell) { RemoveCell(cell); });
        const engine::Vec3 place{CellScale * static_cast<float>(at.x), -CellScale * static_cast<float>(at.y), -1};
        slot->gameObject()->transform.localPosition = place;
        if (squareTemplate) {
          auto* square = squareTemplate(gameObject());
          square->SetName("Square_" + std::to_string(at.x) + "_" + std::to_string(at.y));
          square->transform.localPosition = {place.x, place.y, -0.5f};
        }
        first = {std::min(first.x, static_cast<float>(at.x)), std::min(first.y, static_cast<float>(at.y))};
        last = {std::max(last.x, static_cast<float>(at.x)), std::max(last.y, static_cast<float>(at.y))};
      }
      cells.push_back(slot);
    }
    wordsCells[word->word] = cells;

    auto* strip = highlighterTemplate(gameObject());
    strip->gameObject()->SetName("Word_" + word->word);
    strip->word = word;
    strip->OnHighlighClicked.Connect(*this, [this](WordHighlighter* h) { HighlighClicked(h); });
    _wordHighlighters.push_back(strip);
    auto& scale = strip->gameObject()->transform.localScale;
    (word->vertical ? scale.y : scale.x) *= static_cast<float>(positions.size());
    // Positions of the word's end cells, not the grid corners of the same names outside the loop.
    // The strip sits midway: four cells from x 0 to 5.4 put it at 2.7.
    const auto first = cells.front()->gameObject()->transform.localPosition;
    const auto last = cells.back()->gameObject()->transform.localPosition;
    strip->gameObject()->transform.localPosition = {first.x + (last.x - first.x) * 0.5f,
                                                    first.y + (last.y - first.y) * 0.5f, 0};
  }

  if (auto* camera = Camera.get(); camera && last.x >= first.x) {
    const auto view = ViewFor(first, last, CellScale, band);
    camera->gameObject()->transform.localPosition = {view.eye.x, view.eye.y, -10};
    camera->orthographicSize = view.orthographicSize;
  }
}

void CrosswordField::HighlighClicked(WordHighlighter* highlighter) {
  auto* data = state();
  if (!data || !highlighter->word) return;
  if (GameData::Contains(data->wordsFound, highlighter->word->word)) return;
  if (data->selectedWord == highlighter->word) return;
  for (auto* strip : _wordHighlighters) strip->SetSelected(strip == highlighter);
  // A crossing cell may still hold a letter typed for the word selected before; it goes, as typing
  // starts from nothing.
  for (auto* cell : wordsCells[highlighter->word->word]) cell->RemoveFromField();
  data->selectedWord = highlighter->word;
  data->curentTyping.clear();
  if (WordChangedEvent) WordChangedEvent->Raise();
  // A word whose every cell already shows its letter (its last letter was
  // bought while another word was selected) has nothing left to type: it
  // would never be checked again, so it is checked now.
  if (data->GetMaxTypingCells() == 0) {
    UpdateCurrentTyping();
    CheckIfWordFound();
  }
}

const std::vector<FieldCell*>& CrosswordField::SelectedCells() const {
  auto* data = state();
  if (!data || !data->selectedWord) return kNoCells;
  auto it = wordsCells.find(data->selectedWord->word);
  return it == wordsCells.end() ? kNoCells : it->second;
}

void CrosswordField::OnChoiceLetterClicked(TypingButton* typingButton) {
  // The letter goes to the first hidden cell in word order, so a gap left by a removed letter is
  // filled before the cells after it.
  for (auto* cell : SelectedCells()) {
    if (cell->gameObject()->activeSelf()) continue;  // only empty cells are hidden
    cell->ShowInField(typingButton, [this] {
      UpdateCurrentTyping();
      CheckIfWordFound();
    });
    return;
  }
  // No empty cell (one still shows a letter on its way out): the press is
  // refused and the button stays free, or it would stay used with no letter
  // on the board and the word could never be finished.
  if (typingButton) typingButton->used = false;
}

bool CrosswordField::IsWordCheckPending() const {
  const auto& cells = SelectedCells();
  if (cells.empty()) return false;
  bool arriving = false;
  for (auto* cell : cells) {
    // One hidden or leaving cell settles it: the word is not full, so no check is due.
    if (!cell->gameObject()->activeSelf() || cell->IsLeaving()) return false;
    arriving = arriving || cell->IsArriving();
  }
  return arriving;
}

void CrosswordField::UpdateCurrentTyping() {
  auto* data = state();
  if (!data) return;
  // Rebuilt from the cells each time, not edited, so removals in any order stay correct. Empty
  // cells add nothing: a four-letter word with its second cell empty gives three letters, and the
  // length test in CheckIfWordFound then stops there.
  data->curentTyping.clear();
  for (auto* cell : SelectedCells())
    if (cell->GetTypingButton() || cell->Status() != FieldLetterStatus::Default)
      data->curentTyping += cell->DisplayedLetter();
}

void CrosswordField::CheckIfWordFound() {
  auto* data = state();
  if (!data || !data->selectedWord) return;
  const auto word = data->selectedWord;
  if (kelvash::game::CharacterCount(data->curentTyping) != kelvash::game::CharacterCount(word->word)) return;
  const auto cells = SelectedCells();
  if (data->curentTyping == word->word) {
    // Added before WordFoundEvent is raised, because the end panel answers it by comparing the
    // number of found words with the level's word count.
    data->wordsFound->push_back(word->word);
    if (auto* saves = kelvash::serialization::SaveManager::Instance())
      saves->GetSavedData()->getGameData()->wordsFound = data->wordsFound;
    // Announced, so a logged-in player's cloud copy holds the word too and a
    // restore does not take it away again.
    kelvash::game::SaveProgress(true);
    kelvash::audio::AudioManager::Play("word_found");
    for (std::size_t i = 0; i < cells.size(); ++i) {
      data->unlockedCells->push_back(cells[i]->Coords());
      cells[i]->PlayFoundAnimation(static_cast<int>(i));
    }
    if (WordFoundEvent) WordFoundEvent->Raise();
    for (auto* strip : _wordHighlighters) strip->SetSelected(false);
    data->selectedWord = nullptr;
    return;
  }
  kelvash::audio::AudioManager::Play("wrong");
  engine::Tween shake;
  for (auto* cell : cells) {
    auto* object = cell->gameObject();
    // A cell already moving is left out, since the shake's target is worked out from where the
    // cell stands now.
    if (engine::tween::IsTweening(object)) continue;
    shake = engine::tween::MoveLocalX(object, object->position().x - 0.2f, 0.2f)
                .SetEase(engine::Ease::InOutQuart)
                .SetLoopPingPong(2);
  }
  FlashWrong(cells, shake);
}

// The wrong word's cells are red for as long as they shake.
void CrosswordField::FlashWrong(const std::vector<FieldCell*>& cells, engine::Tween& shake) {
  // If no cell began to shake, no completion would come to switch the red off, so it is not
  // switched on.
  if (!shake.IsRunning()) return;
  // Held as references because a cell may be gone by the time the shake ends.
  std::vector<engine::Ref<FieldCell>> flashed;
  for (auto* cell : cells) {
    cell->SetFlash(true);
    flashed.push_back(cell->RefTo<FieldCell>());
  }
  shake.OnComplete([flashed] {
    for (const auto& ref : flashed)
      if (auto* cell = ref.get()) cell->SetFlash(false);
  });
}

void CrosswordField::RemoveCell(FieldCell* cell) { RemoveCell(cell, {}); }

void CrosswordField::RemoveCell(FieldCell* cell, std::function<void()> callback) {
  // Without a typed letter there is nothing to take out, so the callback runs at once and no event
  // is raised.
  if (!cell->GetTypingButton()) {
    if (callback) callback();
    return;
  }
  // Raised before the removal starts, while the cell still has its typing button.
  if (FieldCellRemovedEvent) FieldCellRemovedEvent->Raise(cell);
  cell->RemoveFromField([this, callback = std::move(callback)] {
    UpdateCurrentTyping();
    if (callback) callback();
  });
}

void CrosswordField::OnRewardUnlocked(const kelvash::ads::RewardTypeResponse& response) {
  if (response.rewardType != kelvash::ads::RewardType::UnlockRandomLetter) return;
  const auto& cells = SelectedCells();
  // A reward for a cell outside the selected word changes nothing here.
  auto it = std::find_if(cells.begin(), cells.end(), [&](FieldCell* c) { return c->Coords() == response.coords; });
  if (it == cells.end()) return;
  FieldCell* cell = *it;
  auto reveal = [this, cell] {
    // A bought letter can be the last one missing, so the word is checked just as after typing.
    cell->Unlock([this] {
      UpdateCurrentTyping();
      CheckIfWordFound();
    });
  };
  // A typed letter makes way, held or still growing in: its button comes
  // back first. A letter already leaving has given its button back.
  if (!cell->LetterButton()) return reveal();
  if (FieldCellRemovedEvent) FieldCellRemovedEvent->Raise(cell);
  cell->RemoveFromField([this, reveal] {
    UpdateCurrentTyping();
    reveal();
  });
}
