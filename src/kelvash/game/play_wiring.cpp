/*
 * Connects the play screen's events to the parts that react to them. WirePlay hooks the letter
 * buttons straight to the panel, then gathers one list of calls per channel from the parts that
 * are present, and Listen turns each usable list into a listener component on one shared object.
 * The calls hold plain pointers to the parts, so a part has to stay alive for as long as its calls
 * can run.
 */
#include "kelvash/game/play_wiring.h"

#include <functional>
#include <vector>

#include "engine/graphics.h"
#include "kelvash/game/crossword_field.h"
#include "kelvash/game/end_panel.h"
#include "kelvash/game/typing_button.h"
#include "kelvash/game/typing_panel.h"
#include "kelvash/ui/free_coins_button.h"

namespace kelvash::game {
namespace {

using Reward = ads::RewardTypeResponse;

// The panel must not be null, which the caller checks. A typing button with no Button on its own
// object is skipped.
void WireLetterButtons(TypingPanel* panel) {
  for (auto* b : panel->gameObject()->GetComponentsInChildren<TypingButton>(true))
    if (auto* button = b->gameObject()->GetComponent<engine::Button>())
      button->onClick.Connect(*b, [panel, b] { panel->OnChoiceClicked(b); });
}

// Adds no component when the channel is null or nobody wants the event. The fields are filled
// inside the callback handed to AddComponent, and the list is moved, so the caller's copy is spent
// afterwards.
template <typename Listener, typename Channel, typename Response>
void Listen(engine::GameObject* listeners, const std::shared_ptr<Channel>& channel, std::vector<Response> response) {
  if (!channel || response.empty()) return;
  listeners->AddComponent<Listener>([&](Listener& l) {
    l.channel = channel;
    l.response = std::move(response);
  });
}

}  // namespace

engine::GameObject* WirePlay(engine::World& w, const PlayChannels& channels, const PlayParts& parts) {
  auto* field = parts.field;
  auto* panel = parts.panel;
  auto* free = parts.freeCoins;
  auto* end = parts.end;
  if (panel) WireLetterButtons(panel);

  // Created even when no part or channel is given, so the result may carry no listeners.
  auto* listeners = w.CreateObject("Listeners");
  using Calls = std::vector<std::function<void()>>;
  using RewardCalls = std::vector<std::function<void(Reward)>>;
  Calls changed, found;
  std::vector<std::function<void(FieldCell*)>> removed;
  std::vector<std::function<void(TypingButton*)>> clicked;
  RewardCalls unlocked, watched;
  if (panel) {
    changed.push_back([panel] { panel->OnWordChanged(); });
    found.push_back([panel] { panel->OnWordFound(); });
    removed.push_back([panel](FieldCell* cell) { panel->OnFieldCellRemoved(cell); });
  }
  if (free) found.push_back([free] { free->OnWordFound(); });
  if (end) found.push_back([end] { end->OnWordFoundEvent(true); });
  if (field) clicked.push_back([field](TypingButton* b) { field->OnChoiceLetterClicked(b); });
  if (field) unlocked.push_back([field](Reward r) { field->OnRewardUnlocked(r); });
  if (panel) unlocked.push_back([panel](Reward r) { panel->OnRewardUnlocked(r); });
  if (free) unlocked.push_back([free](Reward r) { free->OnRewardUnlocked(r); });
  // The ads' rewards: free coins and the doubled level coins. The listener
  // lives here, not on the free-coins button, which hides itself.
  if (free) watched.push_back([free](Reward r) { free->OnRewardUnlocked(r); });
  // With only the end panel present, the found and watched lists hold one call each and the other
  // four stay empty, so at most two listeners are added below.
  if (end) watched.push_back([end](Reward r) { end->OnAdWatched(r); });

  Listen<engine::EventListener>(listeners, channels.wordChanged, std::move(changed));
  Listen<engine::EventListener>(listeners, channels.wordFound, std::move(found));
  Listen<core::FieldCellGameEventListener>(listeners, channels.fieldCellRemoved, std::move(removed));
  Listen<core::TypingButtonGameEventListener>(listeners, channels.typingButtonClicked, std::move(clicked));
  Listen<core::RewardTypeResponseGameEventListener>(listeners, channels.unlockedReward, std::move(unlocked));
  Listen<core::RewardTypeResponseGameEventListener>(listeners, channels.rewardAdWatched, std::move(watched));
  return listeners;
}

}  // namespace kelvash::game
