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

  std::shared_ptr<Level> _level;
  std::map<std::string, std::vector<FieldCell*>> wordsCells;
  std::vector<WordHighlighter*> _wordHighlighters;

  // The camera's orthographic size for a grid whose larger side is `side`,
  // or `authored` when the scene's own size already shows it.
  static float OrthographicSizeFor(int side, float authored);

 private:
  void BuildBoard();
  void HighlighClicked(WordHighlighter* highlighter);
  void RemoveCell(FieldCell* cell, std::function<void()> callback);
  void UpdateCurrentTyping();
  void CheckIfWordFound();
  const std::vector<FieldCell*>& SelectedCells() const;
  GameData* state() const;
};
