#pragma once
// Reading authored JSON content files (translation tables, settings). A file
// that is missing or malformed is reported precisely, naming the file and
// what is wrong; the loaders above these readers turn that into an error line
// and the defaults, so one bad file never stops the game from starting.
#include <nlohmann/json.hpp>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelvash::core {

class ContentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bytes behind a content address. Throws ContentError.
std::string ReadContentText(const std::string& address);
// Parses the JSON file behind a content address. Throws ContentError.
nlohmann::json ReadContentJson(const std::string& address);
// Parses `text` read from `address` (named in the error). Throws ContentError.
nlohmann::json ParseContentJson(std::string_view text, const std::string& address);

// Typed access to a member of a content object; `where` names the file and
// the object for the error message. A missing member gives nullptr.
const nlohmann::json* FindMember(const nlohmann::json& object, std::string_view key);
std::string RequireString(const nlohmann::json& value, const std::string& where);
bool RequireBool(const nlohmann::json& value, const std::string& where);
// An integer of the int range; a number outside it is an error, never wrapped.
int RequireInt(const nlohmann::json& value, const std::string& where);
const nlohmann::json& RequireObject(const nlohmann::json& value, const std::string& where);
const nlohmann::json& RequireArray(const nlohmann::json& value, const std::string& where);
// Throws when `object` has a key outside `known`: a misspelt key in an
// authored file would otherwise be ignored without a word.
void RejectUnknownKeys(const nlohmann::json& object, std::initializer_list<std::string_view> known,
                       const std::string& where);

}  // namespace kelvash::core
