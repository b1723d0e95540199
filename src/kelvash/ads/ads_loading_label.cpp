/*
 * Finds the text component on the label's own object for writing.
 */
#include "kelvash/ads/ads_loading_label.h"

#include "engine/graphics.h"

namespace kelvash::ads {

engine::Text* AdsLoadingLabel::GetTextHolder() const {
  return gameObject() ? gameObject()->GetComponent<engine::Text>() : nullptr;
}

}  // namespace kelvash::ads
