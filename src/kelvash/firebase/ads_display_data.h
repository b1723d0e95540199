#pragma once
// Which level ends are followed by an interstitial: the JSON value of the
// remote key "ad_display_data", {"level": 10, "before": 2, "after": 1}.
#include <string>
#include <string_view>

namespace kelvash::firebase {

struct AdsDisplayData {
  // Splits early levels from later ones; the level with exactly this number
  // is followed by no interstitial.
  int level = 10;
  // Below `level`: an interstitial follows each multiple of `before`.
  int before = 2;
  // Above `level`: an interstitial follows each multiple of `after`.
  int after = 1;

  // Whether an interstitial is due after completing level `completed`; a
  // `before` or `after` of 0 never matches.
  bool InterstitialDueAfter(int completed) const;

  friend bool operator==(const AdsDisplayData&, const AdsDisplayData&) = default;
};

// Reads the JSON form: one object whose keys "level", "before", "after" are
// 32-bit integers; a key left out keeps its default, other keys are ignored.
// Anything else (empty text, not an object, a value of another type or out of
// range) throws serialization::SaveReadError.
AdsDisplayData ReadAdsDisplayData(std::string_view text);
// {"level":10,"before":2,"after":1}
std::string ToJsonText(const AdsDisplayData& data);

}  // namespace kelvash::firebase
