// JSON forms from outside (cloud save, save inspector): a record or
// SaveReadError, and what is accepted writes back to the same form.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kelvash/serialization/save_json.h"

using namespace kelvash::serialization;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const auto record = FromJsonText<SaveData>(text);
    const std::string once = ToJsonText(*record);
    if (ToJsonText(*FromJsonText<SaveData>(once)) != once) std::abort();
  } catch (const SaveReadError&) {
  }
  try {
    FromJsonText<OldSaveData>(text);
  } catch (const SaveReadError&) {
  }
  return 0;
}
