#pragma once
// Reading the small JSON records of remote values with the rules of the save
// record's JSON form: one object, a key left out keeps the record's value, a
// value of the wrong type throws, unknown keys are ignored.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kelvash::firebase::detail {

// The object in `text`; throws serialization::SaveReadError naming `what`.
nlohmann::json ParseRecordObject(std::string_view text, std::string_view what);
// Each reads `key` of `object` into `out` when present.
void ReadInt(const nlohmann::json& object, std::string_view key, int& out, std::string_view what);
void ReadBool(const nlohmann::json& object, std::string_view key, bool& out, std::string_view what);
// null reads as the empty text.
void ReadText(const nlohmann::json& object, std::string_view key, std::string& out, std::string_view what);

}  // namespace kelvash::firebase::detail
