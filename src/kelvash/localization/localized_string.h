#pragma once
// Translates the key written in the text component on its own object, once,
// when it starts.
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

  engine::Ref<engine::Text> rtlText;
};

// Authors write keys freely ("  LEVEL_NB ", a no-break space pasted along);
// the tables hold them lower-case and without white space around them.
std::string NormalizeKey(std::string_view written);

}  // namespace kelvash::localization
