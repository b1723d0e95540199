#include "kelvash/localization/localized_string.h"

#include "engine/log.h"
#include "kelvash/localization/localization_manager.h"

namespace kelvash::localization {

std::string NormalizeKey(std::string_view written) {
  constexpr std::string_view kBlanks = " \t\n\r\f\v";
  const auto first = written.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = written.find_last_not_of(kBlanks);
  std::string key(written.substr(first, last - first + 1));
  // Keys are ASCII; leave any other byte as it is rather than split a UTF-8 sequence.
  for (auto& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

void LocalizedString::Start() {
  auto* text = gameObject()->GetComponent<engine::Text>();
  if (!text) {
    engine::Log::Error("LocalizedString on " + gameObject()->ToString() + " has no text to translate");
    return;
  }
  rtlText = text->RefTo<engine::Text>();
  auto* manager = LocalizationManager::Instance();
  if (!manager) return;
  text->text = manager->translate(NormalizeKey(text->text));
}

}  // namespace kelvash::localization
