#pragma once
// The crossword board: builds the level's cells and word strips when the
// game scene starts, selects words, places and takes out typed letters,
// reveals bought letters and checks each full word.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/channel.h"
#include "engine/graphics.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/tween.h"
#include "kelvash/core/reward_type_response.h"
#include "kelvash/core/game_events.h"
#include "kelvash/game/field_cell.h"
#include "kelvash/game/game_data.h"
#include "kelvash/game/word_highlighter.h"

class CrosswordField : public engine::Component {
 public:
  // Scene templates: each makes one fresh cell or strip under `parent`.
  using CellTemplate = std::function<FieldCell*(engine::GameObject* parent)>;
  using HighlighterTemplate = std::function<WordHighlighter*(engine::GameObject* parent)>;
  // The empty square drawn on the strips under each cell, from the start.
  using SquareTemplate = std::function<engine::GameObject*(engine::GameObject* parent)>;

  // Where the board's camera looks: the words' cells fill the band of the
  // screen between `top` and `bottom` (points of the 720 x 1280 screen, y
  // down), within `margin`, each cell at most `maxCell` points across.
  struct Band {
    float top = 470;
    float bottom = 930;
    float margin = 12;
    float maxCell = 94;
  };
  struct View {
    engine::Vec2 eye;
    float orthographicSize = 0;
  };
  // `first` and `last` are the corners of the cells' grid positions.
  static View ViewFor(engine::Vec2 first, engine::Vec2 last, float cellScale, const Band& band);

  void Start() override;

  // Listeners.
  void OnChoiceLetterClicked(TypingButton* typingButton);
  void OnRewardUnlocked(const kelvash::ads::RewardTypeResponse& response);
  void RemoveCell(FieldCell* cell);
  // The selected word shows a letter in every cell and one of them is still
  // arriving: its word check has not run yet.
  bool IsWordCheckPending() const;

  // Authored.
  engine::Ref<engine::Camera> Camera;
  std::shared_ptr<kelvash::core::FieldCellGameEvent> FieldCellRemovedEvent;
  std::shared_ptr<engine::EventChannel> WordChangedEvent;
  std::shared_ptr<engine::EventChannel> WordFoundEvent;
  std::shared_ptr<kelvash::core::LevelDataVariable> gameData;
  float CellScale = 1.8f;
  HighlighterTemplate highlighterTemplate;
  CellTemplate cellTemplate;
  SquareTemplate squareTemplate;
  Band band;

  std::shared_ptr<Level> _level;
  std::map<std::string, std::vector<FieldCell*>> wordsCells;
  std::vector<WordHighlighter*> _wordHighlighters;

 private:
  void BuildBoard();
  void HighlighClicked(WordHighlighter* highlighter);
  void FlashWrong(const std::vector<FieldCell*>& cells, engine::Tween& shake);
  void RemoveCell(FieldCell* cell, std::function<void()> callback);
  void UpdateCurrentTyping();
  void CheckIfWordFound();
  const std::vector<FieldCell*>& SelectedCells() const;
  GameData* state() const;
};
