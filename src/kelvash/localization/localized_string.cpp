#include "kelvash/localization/localized_string.h"

#include <utility>

#include "engine/log.h"
#include "kelvash/localization/localization_manager.h"

namespace kelvash::localization {

namespace {

// Unicode's white space: what a text editor may leave around a key, the
// no-break and ideographic spaces included.
bool IsWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point of the well-formed UTF-8 sequence at the start of `s` and its
// length; a malformed one gives length 0, so it is never taken for a blank.
std::pair<char32_t, size_t> Decode(std::string_view s) {
  if (s.empty()) return {0, 0};
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1};
  const size_t length = b0 > 0xF4 ? 0 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
  if (length == 0 || length > s.size()) return {0, 0};
  char32_t c = b0 & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return {0, 0};
    c = (c << 6) | (b & 0x3F);
  }
  // An overlong form ("\xE0\x80\xA0" for a blank) is not a blank.
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[length]) return {0, 0};
  return {c, length};
}

bool StartsWithWhiteSpace(std::string_view s, size_t& length) {
  const auto [c, n] = Decode(s);
  length = n;
  return n > 0 && IsWhiteSpace(c);
}

bool EndsWithWhiteSpace(std::string_view s, size_t& length) {
  // A code point is at most 4 bytes: find where the last one starts.
  for (size_t n = 1; n <= 4 && n <= s.size(); ++n) {
    const auto b = static_cast<unsigned char>(s[s.size() - n]);
    if ((b & 0xC0) == 0x80) continue;
    const auto [c, decoded] = Decode(s.substr(s.size() - n));
    length = n;
    return decoded == n && IsWhiteSpace(c);
  }
  return false;
}

}  // namespace

std::string NormalizeKey(std::string_view written) {
  size_t n = 0;
  while (StartsWithWhiteSpace(written, n)) written.remove_prefix(n);
  while (EndsWithWhiteSpace(written, n)) written.remove_suffix(n);
  std::string key(written);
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
  written_ = text->text;
  key_ = NormalizeKey(written_);
  done_ = Translate();
}

void LocalizedString::Update() {
  if (!done_) done_ = Translate();
}

bool LocalizedString::Translate() {
  auto* text = rtlText.get();
  if (!text) return true;
  auto* manager = LocalizationManager::Instance();
  if (!manager) return true;
  if (!manager->currentTrans && (!manager->localesTranslations.empty() || manager->defaultTrans)) return false;
  // A text its owner set meanwhile (an error shown in its place) stays.
  if (text->text != written_) return true;
  text->text = manager->translate(key_) + suffix;
  // Named by its key when it does not fit its box.
  text->key = key_;
  return true;
}

}  // namespace kelvash::localization
