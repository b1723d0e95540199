// Remote values from outside: the desktop override file, and the JSON texts
// of "ad_display_data" and "version_infos". Each reads to a value or is
// refused with its one error, and what is accepted writes back the same.
#include <compare>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kelvash/firebase/ads_display_data.h"
#include "kelvash/serialization/read_error.h"
#include "kelvash/update/version_json.h"
#include "services/embedded_remote_config.h"
#include "services/remote_config_values.h"

using kelvash::serialization::SaveReadError;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  if (const auto values = services::EmbeddedRemoteConfig::ParseOverrides(text, error)) {
    for (const auto& [key, value] : *values) {
      services::RemoteConfigValues::ParseBoolean(value);
      services::RemoteConfigValues::ParseLong(value);
      services::RemoteConfigValues::ParseDouble(value);
    }
  } else if (error.empty()) {
    std::abort();  // a refusal always says why
  }
  try {
    const auto ads = kelvash::firebase::ReadAdsDisplayData(text);
    if (!(kelvash::firebase::ReadAdsDisplayData(ToJsonText(ads)) == ads)) std::abort();
    for (int level : {-1, 0, 1, 7, 2147483647, -2147483647 - 1}) ads.InterstitialDueAfter(level);
  } catch (const SaveReadError&) {
  }
  try {
    const auto version = kelvash::update::ReadVersionJson(text);
    if (!(kelvash::update::ReadVersionJson(ToJsonText(version)) == version)) std::abort();
    // A version equals itself, whatever its parts.
    if (auto order = kelvash::update::CompareVersions(version.version, version.version);
        order && *order != std::strong_ordering::equal)
      std::abort();
  } catch (const SaveReadError&) {
  }
  kelvash::update::CompareVersions(text, "1.2.3");
  return 0;
}
