#pragma once
// A picture button that opens the store page of another game: only on
// devices whose language is listed, with a picture per locale.
#include <memory>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/graphics.h"
#include "engine/object.h"
#include "engine/ref.h"

namespace kelvash::helper {

class GameLink : public engine::Component {
 public:
  engine::Ref<engine::Image> image;
  std::vector<engine::SystemLanguage> languages;
  std::string androidLink;
  std::string eventToRaise;  // empty: none
  std::shared_ptr<engine::Sprite> spriteEn;
  std::shared_ptr<engine::Sprite> spriteFr;  // "fr", "es", "pt"
  std::shared_ptr<engine::Sprite> spriteDe;
  std::shared_ptr<engine::Sprite> spriteIt;

  void Awake() override;
  void Start() override;
  void OpenLink();
};

}  // namespace kelvash::helper
