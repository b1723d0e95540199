// Checks the shipped translation tables: one per locale, all with the same
// keys in the same order, every text filled in and really translated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

namespace fs = std::filesystem;

const fs::path kFolder = fs::path(KELVASH_CONTENT_DIR) / "translations";

const std::vector<std::string> kLocales = {"fr", "en", "ru", "pt", "es", "it", "de",
                                           "ar", "no", "da", "nl", "jp", "tr", "se"};

// Every key the interface asks for, in table order.
const std::vector<std::string> kKeys = {
    "level_nb", "level_cleard", "invite_friends", "login", "menu_level", "play", "settings",
    "shop", "sound", "music", "contact_us", "privacy_policy", "legal", "facebook_page",
    "free_coins", "watch_video", "daily_rewards", "day", "claim", "daily_gift", "next", "hint",
    "buy_hint", "buy_letter", "double_coins", "coins", "update_title", "update_text",
    "update_now", "later", "enjoy_question", "yes", "no", "rate_us", "rate_text",
    "feedback_thanks", "restore", "restore_text", "logout", "logged_in_as", "loading",
    "no_internet", "back", "close", "ok", "cancel", "not_enough_coins", "congratulations",
    "best_value", "promo", "follow_us", "version", "app_generic_name", "app_comment", "game_title", "home",
    "tap_a_word", "letter", "max_level", "login_facebook", "logged_in", "restore_progress", "login_failed",
    "progress_restored", "restore_failed", "store_unavailable", "gift_tomorrow", "follow_thanks", "on", "off",
    "restart_level", "back_to_menu", "daily", "gift", "first_hint", "enjoy_thanks", "all_levels_done", "new_levels_coming",
    // The dialogs the services draw over the game.
    "rate_now", "account_pick", "account_name_hint", "accounts_unreadable", "account_name_needed",
    "account_name_refused", "account_not_saved", "login_getting_code", "login_enter_code", "login_waiting", "open_page",
    "ad_title", "ad_thanks_playing", "ad_rewarded_video", "ad_watch_reward", "ad_rewarded", "ad_watch_double",
    "ad_reward_in", "ad_ends_in", "ad_reward_earned", "ad_thanks_watching", "test_store", "test_store_notice",
    "store_coins", "store_price", "buy",
    "cloud_unreadable"};

// The dialogs' texts are sentences and labels of their own: none reads the
// same in another language as in English ("later" is left out: Dutch says "Later").
const std::vector<std::string> kServiceDialogKeys = {
    "rate_us", "rate_text", "rate_now", "login", "cancel", "account_pick", "account_name_hint",
    "accounts_unreadable", "account_name_needed", "account_name_refused", "account_not_saved", "login_facebook",
    "login_getting_code", "login_enter_code", "login_waiting", "open_page", "ad_title", "ad_thanks_playing",
    "ad_rewarded_video", "ad_watch_reward", "ad_rewarded", "ad_watch_double", "ad_reward_in", "ad_ends_in",
    "ad_reward_earned", "ad_thanks_watching", "test_store", "test_store_notice", "store_coins", "store_price", "buy"};

// Texts a value is put into after the lookup, each with its placeholder.
const std::vector<std::pair<std::string, std::string>> kPlaceholders = {
    {"level_nb", ":nb"},     {"level_cleard", ":nb"},     {"menu_level", ":nb"},   {"ad_reward_in", ":nb"},
    {"ad_ends_in", ":nb"},   {"store_coins", ":nb"},      {"store_price", ":price"}, {"login_enter_code", ":url"}};

struct Table {
  std::string locale;
  std::vector<std::pair<std::string, std::string>> pairs;  // in file order

  std::string ValueOf(const std::string& key) const {
    for (const auto& [k, v] : pairs)
      if (k == key) return v;
    return {};
  }
};

Table Load(const fs::path& file) {
  std::ifstream in(file);
  // Throws on malformed JSON or invalid UTF-8, which fails the test.
  const auto doc = nlohmann::json::parse(in);
  Table table;
  table.locale = doc.at("locale").get<std::string>();
  for (const auto& entry : doc.at("translations")) {
    table.pairs.emplace_back(entry.at("key").get<std::string>(), entry.at("value").get<std::string>());
  }
  return table;
}

std::map<std::string, Table> LoadAll() {
  std::map<std::string, Table> tables;
  for (const auto& entry : fs::directory_iterator(kFolder)) {
    if (entry.path().extension() != ".json") continue;
    tables[entry.path().stem().string()] = Load(entry.path());
  }
  return tables;
}

bool IsBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

TEST(TranslationTablesTest, OneTablePerLocaleNamedForIt) {
  const auto tables = LoadAll();
  std::set<std::string> names;
  for (const auto& [name, table] : tables) {
    names.insert(name);
    EXPECT_EQ(table.locale, name) << "locale field of " << name << ".json";
  }
  EXPECT_EQ(tables.size(), 14u);
  EXPECT_EQ(names, std::set<std::string>(kLocales.begin(), kLocales.end()));
}

TEST(TranslationTablesTest, EveryTableHasEveryKeyOnceInTheSameOrder) {
  for (const auto& [name, table] : LoadAll()) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : table.pairs) keys.push_back(key);
    // A duplicate would be harmless to the lookup (first wins) but hides a
    // mistranslation, so the order and count must match exactly.
    EXPECT_EQ(keys, kKeys) << name << ".json";
  }
}

TEST(TranslationTablesTest, NoTextIsEmpty) {
  for (const auto& [name, table] : LoadAll()) {
    for (const auto& [key, value] : table.pairs) {
      EXPECT_FALSE(IsBlank(value)) << name << ".json: " << key;
      // A text equal to its key would fall through to the default table.
      EXPECT_NE(value, key) << name << ".json: " << key;
    }
  }
}

TEST(TranslationTablesTest, FilledInTextsKeepTheirPlaceholderOnce) {
  for (const auto& [name, table] : LoadAll()) {
    for (const auto& [key, placeholder] : kPlaceholders) {
      const std::string value = table.ValueOf(key);
      const auto first = value.find(placeholder);
      ASSERT_NE(first, std::string::npos) << name << ".json: " << key << " = " << value;
      EXPECT_EQ(value.find(placeholder, first + 1), std::string::npos) << name << ".json: " << key;
    }
  }
}

TEST(TranslationTablesTest, ServiceDialogTextsAreTranslatedInEveryLanguage) {
  const auto tables = LoadAll();
  ASSERT_TRUE(tables.count("en"));
  const Table& english = tables.at("en");
  for (const auto& key : kServiceDialogKeys) {
    ASSERT_FALSE(english.ValueOf(key).empty()) << key;
    for (const auto& [name, table] : tables) {
      if (name == "en") continue;
      EXPECT_NE(table.ValueOf(key), english.ValueOf(key)) << name << ".json: " << key;
    }
  }
}

TEST(TranslationTablesTest, OtherLanguagesAreReallyTranslated) {
  const auto tables = LoadAll();
  ASSERT_TRUE(tables.count("en"));
  const Table& english = tables.at("en");
  for (const auto& [name, table] : tables) {
    if (name == "en") continue;
    size_t differing = 0;
    for (const auto& [key, value] : table.pairs) {
      if (value != english.ValueOf(key)) ++differing;
    }
    // Words like "OK" or "Version" are the same in many languages; a copied
    // English table is not.
    EXPECT_GE(differing * 10, table.pairs.size() * 8)
        << name << ".json: only " << differing << " of " << table.pairs.size()
        << " texts differ from English";
  }
}

}  // namespace
