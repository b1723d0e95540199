/*
 * Checks the keys that make up database paths and reduces JSON to the form the database would
 * keep. Pruning works from the innermost values outwards, so a container emptied by it disappears
 * from its parent as well.
 */
#include "services/cloud_database.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "engine/services.h"

namespace services::clouddb {

std::string Reference::Path() const {
  std::string path;
  for (const auto& k : keys_) {
    if (!path.empty()) path += '/';
    path += k;
  }
  return path;
}

bool Reference::Valid() const {
  for (const auto& k : keys_)
    if (!IsValidKey(k)) return false;
  return true;
}

bool IsValidKey(std::string_view key) {
  if (key.empty() || key.size() > kMaxKeyBytes) return false;
  for (char c : key) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the control test,
    // refusing all non-ASCII UTF-8 keys.
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
    switch (c) {
      case '/': case '.': case '#': case '$': case '[': case ']': return false;
      default: break;
    }
  }
  return true;
}

namespace {

// False when nothing of `value` is kept.
bool Prune(nlohmann::json& value) {
  if (value.is_null()) return false;
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end();) {
      if (Prune(it.value()))
        ++it;
      else
        it = value.erase(it);
    }
    // Tested after the children: {"a":{"b":null}} loses b, then a, then itself.
    return !value.empty();
  }
  if (value.is_array()) {
    // An element that goes leaves a null in its place, as the database reads
    // back a list with a hole; only the empty tail goes.
    bool any = false;
    for (auto& element : value) {
      if (Prune(element))
        any = true;
      else
        element = nullptr;
    }
    // Guarantees a kept element, where the trimming below stops; without one it would empty the
    // array and call back() on nothing. [null,1,{}] becomes [null,1].
    if (!any) return false;
    while (value.back().is_null()) value.erase(value.size() - 1);
    return true;
  }
  // Scalars stay, including false, 0 and the empty string.
  return true;
}

}  // namespace

// Unparsable text yields a discarded value instead of an exception, and is answered like a value
// with nothing left.
std::optional<std::string> StoredForm(std::string_view json) {
  auto value = nlohmann::json::parse(json.begin(), json.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded() || !Prune(value)) return std::nullopt;
  return value.dump();
}

std::shared_ptr<DatabaseService> Database() { return engine::Locator<DatabaseService>::Value(); }

void SetDatabase(std::shared_ptr<DatabaseService> service) {
  engine::Locator<DatabaseService>::Reset(std::move(service));
}

}  // namespace services::clouddb
