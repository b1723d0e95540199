#pragma once
// Shows or hides its object by device language, once, when created: with
// isEnable true only for the listed languages, with isEnable false only for
// the others.
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/object.h"

namespace kelvash::localization {

class ToggleByLanguage : public engine::Component {
 public:
  std::string TypeName() const override { return "kelvash.localization.ToggleByLanguage"; }
  void Awake() override;

  // Authored.
  bool isEnable = false;
  std::vector<engine::SystemLanguage> languages;
};

}  // namespace kelvash::localization
