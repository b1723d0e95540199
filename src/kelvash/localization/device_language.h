#pragma once
// The device languages the game is translated into, and the locale code each
// one selects. The codes are the game's own ("jp", "se"), not ISO ones: they
// name the level packs and translation tables already shipped.
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/application.h"

namespace kelvash::localization {

using LanguageCode = std::pair<engine::SystemLanguage, std::string_view>;

inline constexpr std::array<LanguageCode, 14> kDeviceLanguages{{
    {engine::SystemLanguage::French, "fr"},
    {engine::SystemLanguage::English, "en"},
    {engine::SystemLanguage::Russian, "ru"},
    {engine::SystemLanguage::Portuguese, "pt"},
    {engine::SystemLanguage::Spanish, "es"},
    {engine::SystemLanguage::Italian, "it"},
    {engine::SystemLanguage::German, "de"},
    {engine::SystemLanguage::Arabic, "ar"},
    {engine::SystemLanguage::Norwegian, "no"},
    {engine::SystemLanguage::Danish, "da"},
    {engine::SystemLanguage::Dutch, "nl"},
    {engine::SystemLanguage::Japanese, "jp"},
    {engine::SystemLanguage::Turkish, "tr"},
    {engine::SystemLanguage::Swedish, "se"},
}};

// The locale code for a device language; none for a language the game is
// not translated into.
constexpr std::optional<std::string_view> LocaleCodeFor(engine::SystemLanguage language) {
  for (const auto& [lang, code] : kDeviceLanguages)
    if (lang == language) return code;
  return std::nullopt;
}

}  // namespace kelvash::localization
