#pragma once
// Picks the logo picture for the device language, once, when created.
#include <memory>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/graphics.h"
#include "engine/object.h"
#include "engine/ref.h"

namespace kelvash::localization {

struct LogoLanguage {
  engine::SystemLanguage language = engine::SystemLanguage::English;
  std::shared_ptr<engine::Sprite> sprite;
};

class LocalizedLogo : public engine::Component {
 public:
  std::string TypeName() const override { return "kelvash.localization.LocalizedLogo"; }
  void Awake() override;

  // Authored.
  engine::Ref<engine::Image> destImg;
  std::vector<LogoLanguage> languages;
};

}  // namespace kelvash::localization
