#pragma once
// Base64 (standard alphabet, padded) for the previous save format.
#include <optional>
#include <string>
#include <string_view>

namespace kelvash::serialization {

std::string Base64Encode(std::string_view bytes);
// None unless `text` is padded standard Base64; ASCII white space is skipped
// as the old writer's platform decoder did.
std::optional<std::string> Base64Decode(std::string_view text);

}  // namespace kelvash::serialization
