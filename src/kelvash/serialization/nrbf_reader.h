#pragma once
// Reader of save messages in the binary object-graph format. It accepts any
// record layout the format allows for the save graph (any order, forward and
// backward references, inline or referenced objects, class records with or
// without member types, null runs, any library names) and rejects everything
// else with SaveReadError. Hostile bytes cannot
// make it crash, loop, recurse deeply or allocate much more than their size.
#include <memory>
#include <string>
#include <string_view>

#include "kelvash/serialization/read_error.h"
#include "kelvash/serialization/save_data.h"

namespace kelvash::serialization::nrbf {

// A message whose root is a kelvash.serialization.SaveData.
std::shared_ptr<SaveData> DecodeSaveData(std::string_view bytes);

// A message whose root is one string (the previous save format).
std::string DecodeStringMessage(std::string_view bytes);

}  // namespace kelvash::serialization::nrbf
