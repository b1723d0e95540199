#include "kelvash/serialization/save_json.h"

#include <cstdint>
#include <limits>
#include <type_traits>

namespace kelvash::serialization {
namespace {

using ojson = nlohmann::ordered_json;
using json = nlohmann::json;

// --- writing: every record by its field table ----------------------------------

template <class R>
ojson RecordJson(const R& record);

ojson ValueJson(const Text& text) { return text ? ojson(*text) : ojson(nullptr); }
ojson ValueJson(int v) { return v; }
ojson ValueJson(bool v) { return v; }

template <class T>
ojson ValueJson(const SharedList<T>& list) {
  ojson out = ojson::array();
  if (list) {
    for (const auto& e : *list) out.push_back(ValueJson(e));
  }
  return out;
}

// A record held by a list; a missing one is null.
template <class R>
ojson ValueJson(const SharedList<std::shared_ptr<R>>& list) {
  ojson out = ojson::array();
  if (list) {
    for (const auto& r : *list) out.push_back(r ? RecordJson(*r) : ojson(nullptr));
  }
  return out;
}

// A nested record; a missing one is written with the constructor's values,
// as reading it back would give.
template <class R>
ojson ValueJson(const std::shared_ptr<R>& record) {
  return record ? RecordJson(*record) : RecordJson(*NewRecord<R>());
}

template <class R>
ojson RecordJson(const R& record) {
  ojson o = ojson::object();
  ForEachField<R>([&](const auto& field) { o[field.name] = ValueJson(record.*field.member); });
  return o;
}

std::string Dump(const ojson& j, int indent) {
  // Replace rather than throw on a text that is not UTF-8: a save must always
  // be printable.
  return j.dump(indent, ' ', false, ojson::error_handler_t::replace);
}

// --- reading -------------------------------------------------------------------

// Where a value stands ("gameDatas[0].level"), spelled out only for an error.
struct Path {
  const Path* parent = nullptr;
  std::string_view key;  // empty: an element of the parent, at `index`
  size_t index = 0;

  std::string Spell() const {
    if (!parent) return "root";
    std::string out = parent->parent ? parent->Spell() : std::string();
    if (key.empty()) return out + "[" + std::to_string(index) + "]";
    return out.empty() ? std::string(key) : out + "." + std::string(key);
  }
};

[[noreturn]] void Fail(const Path& where, const char* what) {
  throw SaveReadError("JSON " + where.Spell() + ": " + what);
}

template <class R>
void ReadRecord(const json& v, R& record, const Path& where);

void ReadValue(const json& v, int& out, const Path& where) {
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
      Fail(where, "integer out of range");
    }
    out = static_cast<int>(v.get<std::uint64_t>());
    return;
  }
  if (v.is_number_integer()) {
    const auto x = v.get<std::int64_t>();
    if (x < std::numeric_limits<int>::min() || x > std::numeric_limits<int>::max()) {
      Fail(where, "integer out of range");
    }
    out = static_cast<int>(x);
    return;
  }
  Fail(where, "expected an integer");
}

void ReadValue(const json& v, bool& out, const Path& where) {
  if (!v.is_boolean()) Fail(where, "expected true or false");
  out = v.get<bool>();
}

void ReadValue(const json& v, Text& out, const Path& where) {
  if (v.is_null()) {
    out.reset();
  } else if (v.is_string()) {
    out = v.get<std::string>();
  } else {
    Fail(where, "expected a string or null");
  }
}

// A list of texts, ints or records: a new list, element by element. A null
// list reads as a missing key.
template <class T>
void ReadValue(const json& v, SharedList<T>& out, const Path& where) {
  if (v.is_null()) return;
  if (!v.is_array()) Fail(where, "expected an array");
  auto list = NewList<T>();
  list->resize(v.size());
  for (size_t i = 0; i < v.size(); ++i) ReadValue(v[i], (*list)[i], Path{&where, {}, i});
  out = std::move(list);
}

// A record inside a list: a fresh one with the constructor's values, then the
// keys present.
template <class R>
void ReadValue(const json& v, SharedList<std::shared_ptr<R>>& out, const Path& where) {
  if (v.is_null()) return;
  if (!v.is_array()) Fail(where, "expected an array");
  auto list = NewList<std::shared_ptr<R>>();
  list->reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    auto record = NewRecord<R>();
    ReadRecord(v[i], *record, Path{&where, {}, i});
    list->push_back(std::move(record));
  }
  out = std::move(list);
}

// A nested record replaces the one held; a null one reads as a missing key.
template <class R>
void ReadValue(const json& v, std::shared_ptr<R>& out, const Path& where) {
  if (v.is_null()) return;
  auto record = NewRecord<R>();
  ReadRecord(v, *record, where);
  out = std::move(record);
}

template <class R>
void ReadRecord(const json& v, R& record, const Path& where) {
  if (!v.is_object()) Fail(where, "expected an object");
  ForEachField<R>([&](const auto& field) {
    auto it = v.find(field.name);
    if (it != v.end()) ReadValue(*it, record.*field.member, Path{&where, field.name});
  });
}

}  // namespace

nlohmann::ordered_json ToJson(const SaveData& data) { return RecordJson(data); }
nlohmann::ordered_json ToJson(const OldSaveData& data) { return RecordJson(data); }

std::string ToJsonText(const SaveData& data, int indent) { return Dump(ToJson(data), indent); }
std::string ToJsonText(const OldSaveData& data, int indent) { return Dump(ToJson(data), indent); }

void FromJson(const nlohmann::json& json, SaveData& data) { ReadRecord(json, data, Path{}); }
void FromJson(const nlohmann::json& json, OldSaveData& data) { ReadRecord(json, data, Path{}); }

template <class T>
std::shared_ptr<T> FromJsonText(std::string_view text) {
  json parsed = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) throw SaveReadError("JSON: not a valid JSON text");
  auto record = std::make_shared<T>();
  FromJson(parsed, *record);
  return record;
}

template std::shared_ptr<SaveData> FromJsonText<SaveData>(std::string_view);
template std::shared_ptr<OldSaveData> FromJsonText<OldSaveData>(std::string_view);

}  // namespace kelvash::serialization
