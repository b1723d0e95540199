/*
 * Keeps registered defaults, fetched values and active values apart under one mutex, and reads
 * them as typed values. A fetch is parked until Activate moves it into force. Lookups try the
 * active values first and the defaults second, and the typed getters then parse the text found.
 * Parsing works on a copy, outside the lock.
 */
#include "services/remote_config_values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

namespace services {

void RemoteConfigValues::SetDefaults(Map defaults) {
  std::lock_guard lock(mutex_);
  defaults_ = std::move(defaults);
}

// Replaces an earlier fetch that was not activated yet. Readers see no change until Activate.
void RemoteConfigValues::StoreFetched(Map values) {
  std::lock_guard lock(mutex_);
  fetched_ = std::move(values);
}

// The active map is replaced whole, so a key the new fetch lacks falls back to its default.
// Returns false when nothing was stored since the last activation.
bool RemoteConfigValues::Activate() {
  std::lock_guard lock(mutex_);
  if (!fetched_) return false;
  active_ = std::move(*fetched_);
  // Moving from the map leaves the optional filled, so without the reset a second call would
  // activate the moved-from map.
  fetched_.reset();
  return true;
}

// Returns a copy made under the lock, so it stays valid when another thread activates new values.
std::optional<std::string> RemoteConfigValues::Find(std::string_view key, ValueSource* source) const {
  std::lock_guard lock(mutex_);
  if (auto it = active_.find(key); it != active_.end()) {
    if (source) *source = ValueSource::Remote;
    return it->second;
  }
  if (auto it = defaults_.find(key); it != defaults_.end()) {
    if (source) *source = ValueSource::Default;
    return it->second;
  }
  if (source) *source = ValueSource::Static;
  return std::nullopt;
}

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Reads the text in force for `key` with `parse`; a key with neither, or a
// text `parse` refuses, gives `fallback`.
template <class T, class Parse>
T Typed(const RemoteConfigValues& values, std::string_view key, ValueInfo* info, T fallback, Parse parse) {
  // Unreadable remote text does not fall through to the default: "abc" read as a long gives 0 with
  // source Remote and conversionSuccessful false. A key found nowhere gives 0 with source Static
  // and conversionSuccessful true.
  ValueInfo found;
  T out = fallback;
  if (const auto text = values.Find(key, &found.source)) {
    // Tests whether parsing gave a value, not the value itself, so a parsed false or 0 counts as
    // converted.
    if (const auto parsed = parse(*text)) {
      out = *parsed;
    } else {
      found.conversionSuccessful = false;
    }
  }
  if (info) *info = found;
  return out;
}

}  // namespace

std::string RemoteConfigValues::GetString(std::string_view key, ValueInfo* info) const {
  ValueInfo found;
  auto text = Find(key, &found.source);
  if (info) *info = found;
  return text ? std::move(*text) : std::string();
}

bool RemoteConfigValues::GetBoolean(std::string_view key, ValueInfo* info) const {
  return Typed(*this, key, info, false, ParseBoolean);
}

std::int64_t RemoteConfigValues::GetLong(std::string_view key, ValueInfo* info) const {
  return Typed(*this, key, info, std::int64_t{0}, ParseLong);
}

double RemoteConfigValues::GetDouble(std::string_view key, ValueInfo* info) const {
  return Typed(*this, key, info, 0.0, ParseDouble);
}

std::optional<bool> RemoteConfigValues::ParseBoolean(std::string_view text) {
  const auto t = Lower(text);
  if (t == "true" || t == "1" || t == "yes" || t == "on") return true;
  // Empty text is a readable false, unlike in the number parsers, which refuse it.
  if (t == "false" || t == "0" || t == "no" || t == "off" || t.empty()) return false;
  return std::nullopt;
}

std::optional<std::int64_t> RemoteConfigValues::ParseLong(std::string_view text) {
  // from_chars takes a minus sign only; a plus sign is allowed, but one sign.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // Without this check "+-7" would be read as -7.
    if (text.empty() || text.front() == '-') return std::nullopt;
  }
  // A plus still in front means the text began with two, as in "++7".
  if (text.empty() || text.front() == '+') return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops at the first character that does not fit, so "12abc" is caught by the end check.
  // 9223372036854775808, one above the largest value, sets error.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> RemoteConfigValues::ParseDouble(std::string_view text) {
  // from_chars takes a minus sign only; a plus sign is allowed, but one sign.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-') return std::nullopt;
  }
  if (text.empty() || text.front() == '+') return std::nullopt;
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // from_chars also reads "inf" and "nan", which the isfinite test refuses. An exponent is fine:
  // "1e3" gives 1000.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace services
