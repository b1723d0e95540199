#pragma once
// The JSON form of the save records: one object per record, keys in field
// order, every field present, a none text as null. Shared by the cloud save,
// the previous save format and the save inspector.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "kelvash/serialization/read_error.h"
#include "kelvash/serialization/save_data.h"

namespace kelvash::serialization {

nlohmann::ordered_json ToJson(const SaveData& data);
nlohmann::ordered_json ToJson(const OldSaveData& data);

// indent < 0: compact; otherwise pretty with that many spaces.
std::string ToJsonText(const SaveData& data, int indent = -1);
std::string ToJsonText(const OldSaveData& data, int indent = -1);

// Fills a record from a JSON object: a missing key, or a list or nested record
// given as null, keeps the constructor's value; a wrong JSON type throws
// SaveReadError.
void FromJson(const nlohmann::json& json, SaveData& data);
void FromJson(const nlohmann::json& json, OldSaveData& data);

// Parses `text` (which must be one JSON object) into a new record; throws
// SaveReadError for anything else. Defined for SaveData and OldSaveData.
template <class T>
std::shared_ptr<T> FromJsonText(std::string_view text);

}  // namespace kelvash::serialization
