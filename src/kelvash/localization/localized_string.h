#pragma once
// Translates the key written in the text component on its own object, once:
// when it starts, or as soon as the translation tables are chosen when the
// object starts before them (a first scene opening while the save loads).
#include <string>
#include <string_view>

#include "engine/graphics.h"
#include "engine/object.h"
#include "engine/ref.h"

namespace kelvash::localization {

class LocalizedString : public engine::Component {
 public:
  std::string TypeName() const override { return "kelvash.localization.LocalizedString"; }
  void Start() override;
  void Update() override;

  engine::Ref<engine::Text> rtlText;
  // Put after the translation as it is (a price, say).
  std::string suffix;

 private:
  bool Translate();
  std::string written_;
  std::string key_;
  bool done_ = false;
};

// Authors write keys freely ("  LEVEL_NB ", a no-break space pasted along);
// the tables hold them lower-case and without white space around them.
std::string NormalizeKey(std::string_view written);

}  // namespace kelvash::localization
