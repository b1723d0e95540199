#pragma once
// A catalogue of alternative ad unit ids, one marked default per kind and
// platform. Read-only at run time; loaded from "settings/ads_settings.json".
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kelvash::setting {

class AdsSettingEntry {
 public:
  std::string adId;
  bool isDefault = false;
};

class AdsSettings {
 public:
  // The id of the first entry marked default for that kind, or the empty
  // text when none is marked.
  std::string GetDefaultInterstitialId(bool android) const;
  std::string GetDefaultRewardedInterstitialId(bool android) const;
  std::string GetDefaultRewardedVideoId(bool android) const;

  // Carried from the authoring tools; nothing reads them.
  int interIndex = 0;
  int interRwdIndex = 0;
  int rwdVideoIndex = 0;
  std::vector<AdsSettingEntry> androidInterstials;
  std::vector<AdsSettingEntry> androidRewardedInterstials;
  std::vector<AdsSettingEntry> androidRewardedVideos;
  std::vector<AdsSettingEntry> iosInterstials;
  std::vector<AdsSettingEntry> iosRewardedInterstials;
  std::vector<AdsSettingEntry> iosRewardedVideos;
};

inline constexpr std::string_view kAdsSettingsAddress = "settings/ads_settings.json";

// Keys left out keep the values above; anything malformed throws
// core::ContentError naming the file and the value.
std::shared_ptr<const AdsSettings> ParseAdsSettings(std::string_view text, const std::string& address);
// A file that is missing or malformed is an error line naming it, and every
// value keeps its default. Never throws.
std::shared_ptr<const AdsSettings> LoadAdsSettings(const std::string& address = std::string(kAdsSettingsAddress));

}  // namespace kelvash::setting
