#pragma once
// Maps the system back key to switching groups of scene objects on and off.
#include <vector>

#include "engine/object.h"
#include "engine/ref.h"

namespace kelvash::handler {

class OnBackHandler : public engine::Component {
 public:
  // Authored.
  std::vector<engine::Ref<engine::GameObject>> toEnable;
  std::vector<engine::Ref<engine::GameObject>> toDisable;

  void Update() override;
};

}  // namespace kelvash::handler
