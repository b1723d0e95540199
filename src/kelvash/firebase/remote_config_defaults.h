#pragma once
// The local defaults of remote configuration: one entry per key, each value
// written as text with the type it reads as. The authored list is the content
// file "settings/remote_config_defaults.json":
//
//   [ { "Key": "rating_ratio", "Value": "20", "Type": "Int" }, ... ]
//
// "Type" is one of "Int", "Bool", "Float", "String"; "Value" is always a text.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kelvash::firebase {

enum class ParseType { Int = 0, Bool = 1, Float = 2, String = 3 };

struct RemoteConfigDefaultValues {
  std::string Key;
  std::string Value;
  ParseType Type = ParseType::Int;

  using Typed = std::variant<int, bool, float, std::string>;
  // The value typed by `Type`: Int a 32-bit decimal integer, Float a decimal
  // number, Bool true exactly for "true" (case counts), String the text
  // itself. A text that is not an Int or a Float throws
  // core::ContentError.
  Typed GetValue() const;
};

inline constexpr std::string_view kRemoteConfigDefaultsAddress = "settings/remote_config_defaults.json";

// Reads the list from JSON text; anything but an array of such objects (every
// member present, no other member) throws core::ContentError.
// Duplicate keys are kept: the manager reports them.
std::vector<RemoteConfigDefaultValues> ParseRemoteConfigDefaults(std::string_view text, const std::string& address);
// Loads the content file; one that is missing or refused is an error line
// naming it and the empty list. Never throws.
std::vector<RemoteConfigDefaultValues> LoadRemoteConfigDefaults(
    const std::string& address = std::string(kRemoteConfigDefaultsAddress));

}  // namespace kelvash::firebase
