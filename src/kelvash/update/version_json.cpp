#include "kelvash/update/version_json.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "kelvash/firebase/record_json.h"

namespace kelvash::update {

VersionJson ReadVersionJson(std::string_view text) {
  constexpr std::string_view kWhat = "version_infos";
  const auto json = firebase::detail::ParseRecordObject(text, kWhat);
  VersionJson data;
  firebase::detail::ReadText(json, "version", data.version, kWhat);
  firebase::detail::ReadBool(json, "forceUpdate", data.forceUpdate, kWhat);
  return data;
}

std::string ToJsonText(const VersionJson& data) {
  nlohmann::ordered_json j;
  j["version"] = data.version;
  j["forceUpdate"] = data.forceUpdate;
  return j.dump();
}

std::optional<int> VersionNumber(std::string_view version) {
  std::string digits;
  digits.reserve(version.size());
  for (const char c : version) {
    if (c == '.') {
      digits += '0';
    } else if (c >= '0' && c <= '9') {
      digits += c;
    } else {
      return std::nullopt;
    }
  }
  if (digits.empty()) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace kelvash::update
