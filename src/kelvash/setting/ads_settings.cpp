/*
 * Turns the ad settings JSON into a shared, constant AdsSettings and answers which ad id is the
 * default for a kind of ad on a platform. LoadAdsSettings reads the text and passes it to
 * ParseAdsSettings, which checks it key by key and hands the lists to ReadEntries; the getters
 * later search those lists through DefaultOf. A ContentError raised on the way ends in
 * LoadAdsSettings, which logs it and returns an object with default values.
 */
#include "kelvash/setting/ads_settings.h"

#include "engine/log.h"
#include "kelvash/core/content_file.h"

namespace kelvash::setting {

using core::ContentError;

namespace {

// File order decides when two entries are marked. A marked entry that left out its adId gives the
// same empty result as having no marked entry.
std::string DefaultOf(const std::vector<AdsSettingEntry>& entries) {
  for (const auto& e : entries)
    if (e.isDefault) return e.adId;
  return {};
}

std::vector<AdsSettingEntry> ReadEntries(const nlohmann::json& list, const std::string& where) {
  core::RequireArray(list, where);
  std::vector<AdsSettingEntry> out;
  for (size_t i = 0; i < list.size(); ++i) {
    // The zero-based position goes into the error text, so a bad id in the third entry is reported
    // as "androidInterstials[2] adId" after the address.
    const auto at = where + "[" + std::to_string(i) + "]";
    const auto& item = core::RequireObject(list[i], at);
    core::RejectUnknownKeys(item, {"adId", "isDefault"}, at);
    AdsSettingEntry entry;
    if (const auto* id = core::FindMember(item, "adId")) entry.adId = core::RequireString(*id, at + " adId");
    if (const auto* d = core::FindMember(item, "isDefault"))
      entry.isDefault = core::RequireBool(*d, at + " isDefault");
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace

std::string AdsSettings::GetDefaultInterstitialId(bool android) const {
  return DefaultOf(android ? androidInterstials : iosInterstials);
}
std::string AdsSettings::GetDefaultRewardedInterstitialId(bool android) const {
  return DefaultOf(android ? androidRewardedInterstials : iosRewardedInterstials);
}
std::string AdsSettings::GetDefaultRewardedVideoId(bool android) const {
  return DefaultOf(android ? androidRewardedVideos : iosRewardedVideos);
}

std::shared_ptr<const AdsSettings> ParseAdsSettings(std::string_view text, const std::string& address) {
  const auto json = core::ParseContentJson(text, address);
  core::RequireObject(json, address);
  auto s = std::make_shared<AdsSettings>();
  // items() refers to json instead of copying it, so json has to stay a named variable for the
  // whole loop.
  for (const auto& [key, value] : json.items()) {
    const std::string where = address + " " + key;
    if (key == "interIndex") s->interIndex = core::RequireInt(value, where);
    else if (key == "interRwdIndex") s->interRwdIndex = core::RequireInt(value, where);
    else if (key == "rwdVideoIndex") s->rwdVideoIndex = core::RequireInt(value, where);
    else if (key == "androidInterstials") s->androidInterstials = ReadEntries(value, where);
    else if (key == "androidRewardedInterstials") s->androidRewardedInterstials = ReadEntries(value, where);
    else if (key == "androidRewardedVideos") s->androidRewardedVideos = ReadEntries(value, where);
    else if (key == "iosInterstials") s->iosInterstials = ReadEntries(value, where);
    else if (key == "iosRewardedInterstials") s->iosRewardedInterstials = ReadEntries(value, where);
    else if (key == "iosRewardedVideos") s->iosRewardedVideos = ReadEntries(value, where);
    else throw ContentError(address + ": unknown key \"" + key + "\"");
  }
  return s;
}

std::shared_ptr<const AdsSettings> LoadAdsSettings(const std::string& address) {
  try {
    const auto bytes = core::ReadContentText(address);
    return ParseAdsSettings(bytes, address);
  } catch (const ContentError& e) {
    engine::Log::Error(std::string(e.what()) + "; the default settings are used");
    // The partly filled object of a failed parse is already gone here: callers get the whole file
    // or all defaults, and no null pointer.
    return std::make_shared<const AdsSettings>();
  }
}

}  // namespace kelvash::setting
