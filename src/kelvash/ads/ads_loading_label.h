#pragma once
// A small label that shows the status of the rewarded ads; the ads manager
// finds every one of them after each scene load and writes them all alike.
#include "engine/object.h"
#include "kelvash/core/reward_type_response.h"

namespace engine {
class Text;
}

namespace kelvash::ads {

class AdsLoadingLabel : public engine::Component {
 public:
  AdType adType = AdType::Interstitial;  // authored; the manager does not read it

  // The text on the label's own object, or null.
  engine::Text* GetTextHolder() const;
};

}  // namespace kelvash::ads
