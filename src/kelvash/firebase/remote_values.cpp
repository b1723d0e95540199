#include "kelvash/firebase/remote_values.h"

#include "kelvash/serialization/read_error.h"
#include "services/remote_config.h"

namespace kelvash::firebase {

std::string RemoteText(std::string_view key) { return services::RemoteConfig()->GetString(key); }

bool RemoteBoolean(std::string_view key) { return services::RemoteConfig()->GetBoolean(key); }

std::int64_t RemoteInteger(std::string_view key) {
  services::ValueInfo info;
  const auto value = services::RemoteConfig()->GetLong(key, &info);
  if (!info.conversionSuccessful)
    throw serialization::SaveReadError("remote value \"" + std::string(key) + "\" is not an integer");
  return value;
}

AdsDisplayData RemoteAdsDisplayData() { return ReadAdsDisplayData(RemoteText(remote_keys::kAdDisplayData)); }

namespace {
bool NonZeroMultiple(int value, std::int64_t of) {
  // A divisor of -1 with the smallest 64-bit value is the one overflowing
  // remainder; `value` is an int, so it cannot be that.
  return of != 0 && std::int64_t{value} % of == 0;
}
}  // namespace

bool RatingDueAfter(int completed) {
  const auto first = RemoteInteger(remote_keys::kRatingFirstDisplay);
  const auto ratio = RemoteInteger(remote_keys::kRatingRatio);
  return NonZeroMultiple(completed, first) || NonZeroMultiple(completed, ratio);
}

}  // namespace kelvash::firebase
