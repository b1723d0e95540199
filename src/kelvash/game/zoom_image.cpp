/*
 * Sets the scale from the flag instead of multiplying it, so repeated calls do not add up.
 */
#include "kelvash/game/zoom_image.h"

void ZoomImage::ZoomInOut() {
  zoomed = !zoomed;
  const float s = zoomed ? kZoomedScale : 1.0f;
  gameObject()->transform.localScale = {s, s, s};
}
