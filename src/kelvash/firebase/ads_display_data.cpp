/*
 * Decides from a completed level's number whether an ad follows, and converts the rule to and from
 * JSON.
 */
#include "kelvash/firebase/ads_display_data.h"

#include <cstdint>

#include "kelvash/firebase/internal/record_json.h"

namespace kelvash::firebase {

namespace {
// In 64 bits, so no remote value can make the remainder overflow.
bool NonZeroMultiple(int value, int of) { return of != 0 && std::int64_t{value} % of == 0; }
}  // namespace

// With level 10, before 2 and after 1: level 4 is due, 5 is not, 10 never is, and 11 is, since 11
// % 1 is 0.
bool AdsDisplayData::InterstitialDueAfter(int completed) const {
  if (completed > level) return NonZeroMultiple(completed, after);
  if (completed < level) return NonZeroMultiple(completed, before);
  return false;
}

AdsDisplayData ReadAdsDisplayData(std::string_view text) {
  constexpr std::string_view kWhat = "ad_display_data";
  const auto json = detail::ParseRecordObject(text, kWhat);
  AdsDisplayData data;
  detail::ReadInt(json, "level", data.level, kWhat);
  detail::ReadInt(json, "before", data.before, kWhat);
  detail::ReadInt(json, "after", data.after, kWhat);
  return data;
}

std::string ToJsonText(const AdsDisplayData& data) {
  // The ordered type keeps insertion order; plain json would sort the keys and put "after" first.
  nlohmann::ordered_json j;
  j["level"] = data.level;
  j["before"] = data.before;
  j["after"] = data.after;
  return j.dump();
}

}  // namespace kelvash::firebase
