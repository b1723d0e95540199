#pragma once
// The version announced remotely: the JSON value of "version_infos",
// {"version": "1.2.3", "forceUpdate": false}.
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

// The number a dotted version compares as: every "." becomes "0" and the
// digits read as one signed 32-bit decimal number, so 1.2.3 is 10203, 1.10 is
// 1010 and 2.0 is 200. nullopt for an empty version, any character other than
// digits and dots, or a number out of range.
std::optional<int> VersionNumber(std::string_view version);

}  // namespace kelvash::update
