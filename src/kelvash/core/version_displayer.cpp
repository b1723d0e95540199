/*
 * Looks up the text component once, at start; without one, nothing is written.
 */
#include "kelvash/core/version_displayer.h"

#include "engine/application.h"

namespace kelvash::core {

void VersionDisplayer::Start() {
  text = gameObject()->GetComponent<engine::Text>();
  if (text) text->text = engine::Application::version();
}

}  // namespace kelvash::core
