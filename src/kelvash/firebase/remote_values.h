#pragma once
// The game's reads of remote configuration values, by key, at the moment of
// use. Every key the game reads is named here.
#include <cstdint>
#include <string>
#include <string_view>

#include "kelvash/firebase/ads_display_data.h"

namespace kelvash::firebase {

namespace remote_keys {
inline constexpr std::string_view kVersionInfos = "version_infos";
inline constexpr std::string_view kShowFbInvite = "show_fb_invite";
inline constexpr std::string_view kAdDisplayData = "ad_display_data";
inline constexpr std::string_view kRatingFirstDisplay = "rating_first_display";
inline constexpr std::string_view kRatingRatio = "rating_ratio";
inline constexpr std::string_view kBonusOffer = "bonus_offer";
inline constexpr std::string_view kImageApiFolder = "image_api_folder";
}  // namespace remote_keys

// The text of `key`; empty for a key with neither value.
std::string RemoteText(std::string_view key);
// The boolean of `key`; false for a key with neither value or a text that is
// not a boolean.
bool RemoteBoolean(std::string_view key);
// The integer of `key`; 0 for a key with neither value. A text that is not a
// decimal integer throws serialization::SaveReadError.
std::int64_t RemoteInteger(std::string_view key);

// "ad_display_data" read as AdsDisplayData; a value that is missing (empty)
// or malformed throws serialization::SaveReadError.
AdsDisplayData RemoteAdsDisplayData();

// Whether the end of level `completed` asks for the store rating: it is a
// multiple of a non-zero "rating_first_display", or of a non-zero
// "rating_ratio". A value that is not an integer throws
// serialization::SaveReadError.
bool RatingDueAfter(int completed);

}  // namespace kelvash::firebase
