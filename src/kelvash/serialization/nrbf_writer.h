#pragma once
// Writer of save messages in the binary object-graph format: header, library,
// the SaveData first and every further object breadth-first after it, class
// descriptions once per class (ClassWithId after that), equal texts written
// once and referenced, message end.
#include <string>
#include <string_view>

#include "kelvash/serialization/save_data.h"

namespace kelvash::serialization::nrbf {

std::string EncodeSaveData(const SaveData& data);

// The same message in a buffer this thread keeps from one save to the next
// (no allocation, no zero fill for a message like the last one): valid until
// the thread calls this again.
std::string_view EncodeSaveDataInPlace(const SaveData& data);

// A message whose root is the one string `text`.
std::string EncodeStringMessage(std::string_view text);

}  // namespace kelvash::serialization::nrbf
