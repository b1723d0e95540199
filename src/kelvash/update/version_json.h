#pragma once
// The version announced remotely: the JSON value of "version_infos",
// {"version": "1.2.3", "forceUpdate": false}.
#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace kelvash::update {

struct VersionJson {
  std::string version;  // dotted, such as 1.2.3
  bool forceUpdate = false;

  friend bool operator==(const VersionJson&, const VersionJson&) = default;
};

// One object with "version" (a text or null) and "forceUpdate" (true or
// false); a key left out keeps its default, other keys are ignored. Anything
// else throws serialization::SaveReadError.
VersionJson ReadVersionJson(std::string_view text);
// Exactly the keys "version" and "forceUpdate".
std::string ToJsonText(const VersionJson& data);

// Orders two dotted versions part by part, each part a whole number however
// long: 1.10 comes after 1.9, 1.0 after 0.1.0, and a missing part counts as
// 0 (1.2 equals 1.2.0). nullopt when either is not a version: empty, an empty
// part ("1..2", ".1", "1."), or any character other than digits and dots.
std::optional<std::strong_ordering> CompareVersions(std::string_view a, std::string_view b);

}  // namespace kelvash::update
