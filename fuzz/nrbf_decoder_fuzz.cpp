// Save messages from outside: the decoder must answer with a record or
// SaveReadError; a record it accepts must survive our own writer unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kelvash/serialization/nrbf_reader.h"
#include "kelvash/serialization/nrbf_writer.h"
#include "kelvash/serialization/save_json.h"

using namespace kelvash::serialization;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const auto record = nrbf::DecodeSaveData(bytes);
    const auto again = nrbf::DecodeSaveData(nrbf::EncodeSaveData(*record));
    if (ToJsonText(*again) != ToJsonText(*record)) std::abort();
  } catch (const SaveReadError&) {
  }
  try {
    const std::string text = nrbf::DecodeStringMessage(bytes);
    if (nrbf::DecodeStringMessage(nrbf::EncodeStringMessage(text)) != text) std::abort();
  } catch (const SaveReadError&) {
  }
  return 0;
}
