// The previous format's text (Base64 of UTF-8 JSON) from an old save file.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kelvash/serialization/data_serializer.h"
#include "kelvash/serialization/save_json.h"

using namespace kelvash::serialization;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const auto old = DataSerializer::DecodeLoadedSave<OldSaveData>(text);
    const std::string packed = DataSerializer::EncodeDataForSave(*old);
    // The JSON of the two records is compared, not `packed` with the input, so a text that decodes
    // but is laid out differently from the encoder's own output does not count as a failure.
    if (ToJsonText(*DataSerializer::DecodeLoadedSave<OldSaveData>(packed)) != ToJsonText(*old)) std::abort();
  } catch (const SaveReadError&) {
  }
  return 0;
}
