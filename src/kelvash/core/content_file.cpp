/*
 * Turns a content address into checked JSON values: the bytes come from the current world's
 * assets, are parsed whole, and the caller then passes members through the Require functions,
 * which return the value or throw. Read, parse, type and range failures leave as ContentError,
 * naming the address or the caller's `where`. No state is kept between calls.
 */
#include "kelvash/core/content_file.h"

#include <algorithm>
#include <limits>

#include "engine/assets.h"
#include "engine/world.h"

namespace kelvash::core {

nlohmann::json ParseContentJson(std::string_view text, const std::string& address) {
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {  // also out_of_range, for a number past the double range
    throw ContentError("content file '" + address + "' is not valid JSON: " + e.what());
  }
}

std::string ReadContentText(const std::string& address) {
  std::string bytes, error;
  if (!engine::World::Current().assets().ReadBytes(address, bytes, error))
    throw ContentError("content file '" + address + "' cannot be read: " + error);
  return bytes;
}

nlohmann::json ReadContentJson(const std::string& address) { return ParseContentJson(ReadContentText(address), address); }

// The pointer leads into `object` and is good only while that lives unchanged. A member that is
// JSON null still gives a pointer, and a value that is no object gives nullptr, so check with
// RequireObject first.
const nlohmann::json* FindMember(const nlohmann::json& object, std::string_view key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

namespace {
[[noreturn]] void WrongType(const std::string& where, const char* expected, const nlohmann::json& value) {
  throw ContentError(where + ": expected " + expected + ", found " + value.type_name());
}
}  // namespace

std::string RequireString(const nlohmann::json& value, const std::string& where) {
  if (!value.is_string()) WrongType(where, "a string", value);
  return value.get<std::string>();
}

bool RequireBool(const nlohmann::json& value, const std::string& where) {
  if (!value.is_boolean()) WrongType(where, "true or false", value);
  return value.get<bool>();
}

int RequireInt(const nlohmann::json& value, const std::string& where) {
  // 3.0 is refused like 3.5, since the parser stores both as floating point.
  if (!value.is_number_integer()) WrongType(where, "an integer", value);
  // Above the signed range the reader keeps the number unsigned; read as
  // signed it would wrap (2^64-1 would be -1).
  if (value.is_number_unsigned() && value.get<unsigned long long>() > std::numeric_limits<int>::max())
    throw ContentError(where + ": " + std::to_string(value.get<unsigned long long>()) + " is out of range");
  // Unsigned values reaching this point fit an int, so the signed read is exact; the check below
  // stops negatives such as -2147483649.
  const auto n = value.get<long long>();
  if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
    throw ContentError(where + ": " + std::to_string(n) + " is out of range");
  return static_cast<int>(n);
}

const nlohmann::json& RequireObject(const nlohmann::json& value, const std::string& where) {
  if (!value.is_object()) WrongType(where, "an object", value);
  return value;
}

const nlohmann::json& RequireArray(const nlohmann::json& value, const std::string& where) {
  if (!value.is_array()) WrongType(where, "an array", value);
  return value;
}

// Expects an object: for an array, items() gives the indices as keys, so [5] would report unknown
// key "0".
void RejectUnknownKeys(const nlohmann::json& object, std::initializer_list<std::string_view> known,
                       const std::string& where) {
  for (const auto& [key, value] : object.items()) {
    if (std::find(known.begin(), known.end(), key) == known.end())
      throw ContentError(where + ": unknown key \"" + key + "\"");
  }
}

}  // namespace kelvash::core
