#pragma once
// Asks whether the player enjoys the game (question panel), then thanks a
// yes (thanks panel) or offers to hear more after a no (feedback panel). The
// answer lives in the save record, so the panels show it on later visits.
#include <memory>

#include "engine/channel.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "kelvash/serialization/save_data.h"

class FeedbackHelper : public engine::Component {
 public:
  // Authored.
  std::shared_ptr<engine::BoolEventChannel> feedbackDoneEvent;
  engine::Ref<engine::GameObject> questionPanel;
  engine::Ref<engine::GameObject> feedbackPanel;
  engine::Ref<engine::GameObject> thanksPanel;

  std::shared_ptr<kelvash::serialization::SaveData> save;

  void Start() override;
  // Bound to the question's yes and no buttons.
  void SetEnjoyed(bool enjoyed);

 private:
  void HideAll();
};
