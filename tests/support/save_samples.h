#pragma once
// Sample save records shared by the serialization tests, the interoperability
// tests (the C# peer builds the same records by the same names) and the fuzz
// seeds.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kelvash/serialization/save_data.h"

namespace test {

// "fresh", "typical", "nulls", "long", "shared", "locales", "noneTexts".
std::vector<std::string> SampleNames();
std::shared_ptr<kelvash::serialization::SaveData> SampleSave(std::string_view name);

// The 100 000-character text and the non-ASCII text of the "long" sample.
std::string LongSampleText();
extern const char* const kNonAsciiSampleText;

}  // namespace test
