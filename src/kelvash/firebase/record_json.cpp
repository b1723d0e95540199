/*
 * Parses a small JSON object and reads typed fields from it, turning bad input into a
 * SaveReadError that names the record and key. A reader assigns `out` only after its checks pass,
 * so a missing or refused value leaves the caller's preset in place.
 */
#include "kelvash/firebase/internal/record_json.h"

#include <cstdint>
#include <limits>

#include "kelvash/serialization/read_error.h"

namespace kelvash::firebase::detail {

using serialization::SaveReadError;

namespace {
// Gives for example "JSON ad_display_data.level: expected an integer"; an empty key means the
// whole record and drops the dot.
[[noreturn]] void Fail(std::string_view what, std::string_view key, const char* problem) {
  std::string where(what);
  if (!key.empty()) where += std::string(".") + std::string(key);
  throw SaveReadError("JSON " + where + ": " + problem);
}
}  // namespace

nlohmann::json ParseRecordObject(std::string_view text, std::string_view what) {
  nlohmann::json json;
  try {
    json = nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception&) {  // parse_error, and out_of_range for a huge number
    Fail(what, {}, "not valid JSON");
  }
  // Without this check an array would pass, and since find matches nothing in it, the record would
  // quietly read as all defaults.
  if (!json.is_object()) Fail(what, {}, "expected an object");
  return json;
}

void ReadInt(const nlohmann::json& object, std::string_view key, int& out, std::string_view what) {
  const auto it = object.find(key);
  if (it == object.end()) return;
  // Must come first: is_number_integer is true for unsigned values too, and one above the signed
  // 64-bit maximum would turn negative there. 10 goes this way, -3 the next, and 10.0 is refused.
  if (it->is_number_unsigned()) {
    if (it->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
      Fail(what, key, "integer out of range");
    out = static_cast<int>(it->get<std::uint64_t>());
  } else if (it->is_number_integer()) {
    const auto x = it->get<std::int64_t>();
    if (x < std::numeric_limits<int>::min() || x > std::numeric_limits<int>::max())
      Fail(what, key, "integer out of range");
    out = static_cast<int>(x);
  } else {
    Fail(what, key, "expected an integer");
  }
}

void ReadBool(const nlohmann::json& object, std::string_view key, bool& out, std::string_view what) {
  const auto it = object.find(key);
  if (it == object.end()) return;
  if (!it->is_boolean()) Fail(what, key, "expected true or false");
  out = it->get<bool>();
}

void ReadText(const nlohmann::json& object, std::string_view key, std::string& out, std::string_view what) {
  const auto it = object.find(key);
  if (it == object.end()) return;
  if (it->is_null()) {
    out.clear();
  } else if (it->is_string()) {
    out = it->get<std::string>();
  } else {
    Fail(what, key, "expected a string or null");
  }
}

}  // namespace kelvash::firebase::detail
