/*
 * Turns the authored JSON list into entries and converts an entry's text to its declared type on
 * request. Loading checks the shape and the type names but not whether a Value fits its Type:
 * "abc" as an Int loads and throws only in GetValue.
 */
#include "kelvash/firebase/remote_config_defaults.h"

#include <charconv>
#include <cmath>

#include "engine/log.h"
#include "kelvash/core/content_file.h"

namespace kelvash::firebase {

using core::ContentError;

namespace {

struct TypeName {
  std::string_view name;
  ParseType type;
};
constexpr TypeName kTypes[] = {
    {"Int", ParseType::Int}, {"Bool", ParseType::Bool}, {"Float", ParseType::Float}, {"String", ParseType::String}};

// from_chars ignores the locale and takes no leading space or plus sign, and it must stop exactly
// at the end of the text. So "20" gives 20, while "20x", " 20" and "+20" throw, as does a number
// out of range for T.
template <class T>
T ParseNumber(const std::string& text, const std::string& key, const char* what) {
  T value{};
  const char* first = text.data();
  const char* last = first + text.size();
  std::from_chars_result r;
  if constexpr (std::is_floating_point_v<T>) {
    r = std::from_chars(first, last, value, std::chars_format::general);
  } else {
    r = std::from_chars(first, last, value);
  }
  if (text.empty() || r.ec != std::errc() || r.ptr != last)
    throw ContentError("remote configuration default \"" + key + "\": \"" + text + "\" is not " + what);
  return value;
}

}  // namespace

RemoteConfigDefaultValues::Typed RemoteConfigDefaultValues::GetValue() const {
  switch (Type) {
    case ParseType::Int: return ParseNumber<int>(Value, Key, "a 32-bit integer");
    case ParseType::Float: {
      const float f = ParseNumber<float>(Value, Key, "a number");
      // from_chars accepts texts such as "inf" and "nan", so they are refused here.
      if (!std::isfinite(f)) throw ContentError("remote configuration default \"" + Key + "\": \"" + Value + "\" is not a number");
      return f;
    }
    // Other texts, "True" and "1" among them, read as false without an error.
    case ParseType::Bool: return Value == "true";
    case ParseType::String: return Value;
  }
  // Reached only when Type holds a number outside the enum; the raw text is returned then.
  return Value;
}

std::vector<RemoteConfigDefaultValues> ParseRemoteConfigDefaults(std::string_view text, const std::string& address) {
  const auto json = core::ParseContentJson(text, address);
  core::RequireArray(json, address);
  std::vector<RemoteConfigDefaultValues> out;
  out.reserve(json.size());
  for (size_t i = 0; i < json.size(); ++i) {
    const std::string where = address + "[" + std::to_string(i) + "]";
    const auto& entry = core::RequireObject(json[i], where);
    core::RejectUnknownKeys(entry, {"Key", "Value", "Type"}, where);
    RemoteConfigDefaultValues d;
    // Presence is checked before the lookups below, because operator[] on a const json object must
    // not be given a missing key.
    for (const char* member : {"Key", "Value", "Type"}) {
      if (!core::FindMember(entry, member)) throw ContentError(where + ": missing \"" + member + "\"");
    }
    d.Key = core::RequireString(entry["Key"], where + " Key");
    d.Value = core::RequireString(entry["Value"], where + " Value");
    const auto type = core::RequireString(entry["Type"], where + " Type");
    // Names must match exactly, so "int" is refused.
    bool known = false;
    for (const auto& t : kTypes) {
      if (t.name == type) {
        d.Type = t.type;
        known = true;
      }
    }
    if (!known) throw ContentError(where + " Type: \"" + type + "\" is not Int, Bool, Float or String");
    out.push_back(std::move(d));
  }
  return out;
}

// All or nothing: a bad fifth entry loses the four before it as well, because the exception
// discards the list being built.
std::vector<RemoteConfigDefaultValues> LoadRemoteConfigDefaults(const std::string& address) {
  try {
    return ParseRemoteConfigDefaults(core::ReadContentText(address), address);
  } catch (const ContentError& e) {
    engine::Log::Error(std::string(e.what()) + "; no remote configuration defaults are registered");
    return {};
  }
}

}  // namespace kelvash::firebase
