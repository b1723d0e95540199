/*
 * Builds the sample saves by name: each call makes a new default save, fills in what the chosen
 * sample needs and returns it, so a test may change its save without touching another's. Two
 * helpers append a locale's progress or a reward day to lists the default save must already hold.
 * The values set here are fixed, so a name gets the same ones on every call.
 */
#include "support/save_samples.h"

#include <stdexcept>

namespace test {

using namespace kelvash::serialization;

const char* const kNonAsciiSampleText = "\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88 \xE2\x80\x94 "
                                         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8"
                                         "\xD9\x8A\xD8\xA9 \xF0\x9F\x98\x80";

// Each name needs a branch in SampleSave, which throws for a name it does not know.
std::vector<std::string> SampleNames() {
  return {"fresh", "typical", "nulls", "long", "shared", "locales", "noneTexts", "sharedTexts"};
}

// The alphabet repeats 3,846 times, which makes 99,996 characters, so the text ends in "abcd" and
// a lost tail shows.
std::string LongSampleText() {
  std::string s;
  s.reserve(100000);
  for (int i = 0; i < 100000; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

namespace {

// Fills the lists the new record already owns instead of replacing the list objects, so its
// constructor must have made them. Order, duplicates and none entries stay as given.
std::shared_ptr<GameplaySaveData> Progress(Text locale, int level, std::vector<Text> cells, std::vector<Text> words,
                                           std::vector<Text> hints) {
  auto g = std::make_shared<GameplaySaveData>(std::move(locale));
  g->level = level;
  *g->unlockedCells = std::move(cells);
  *g->wordsFound = std::move(words);
  *g->unlockedHints = std::move(hints);
  return g;
}

void Day(SaveData& s, Text date, bool claimed) {
  s.dailyRewardsData->rewards->push_back(std::make_shared<DailyRewardSaveData>(std::move(date), claimed));
}

}  // namespace

std::shared_ptr<SaveData> SampleSave(std::string_view name) {
  auto s = std::make_shared<SaveData>();
  if (name == "fresh") return s;
  if (name == "typical") {
    s->currentLocale = "en";
    s->coins = 350;
    s->gameDatas->push_back(Progress("en", 12, {"34", "07", "12"}, {"CAT", "DOG"}, {"DOG"}));
    Day(*s, "2024-03-01", true);
    Day(*s, "2024-03-02", true);
    Day(*s, "2024-03-03", false);
    s->adsData->availableAds = 7;
    s->adsData->date = "2024-03-03";
    s->userInfo->ads = false;
    s->userInfo->logged = true;
    s->userInfo->lastGiftDate = "2024-03-02";
    s->userInfo->userId = "u-123";
    s->userInfo->facebookId = "fb-456";
    s->userInfo->email = "player@example.com";
    s->userInfo->emailVerified = true;
    s->rateData->interacted = true;
    s->rateData->enjoyed = true;
    return s;
  }
  if (name == "nulls") {
    s->coins = 0;
    s->gameDatas->push_back(Progress(std::nullopt, 3, {}, {}, {}));
    Day(*s, std::nullopt, true);
    s->userInfo->facebookLiked = true;
    return s;
  }
  if (name == "long") {
    s->currentLocale = LongSampleText();
    // A negative amount here and the largest signed 32-bit level below cover the sign and the full
    // width of an integer.
    s->coins = -5;
    s->gameDatas->push_back(Progress("jp", 2147483647, {"99"}, {"\xE3\x83\x8D\xE3\x82\xB3"}, {}));
    s->userInfo->email = kNonAsciiSampleText;
    s->userInfo->userId = "";
    return s;
  }
  if (name == "shared") {
    s->currentLocale = "fr";
    // Equal texts recur within a list, across lists and in two user fields below, and one date is
    // both claimed and unclaimed: merging entries by text would lose some.
    s->gameDatas->push_back(Progress("fr", 4, {"11", "11"}, {"CHAT", "CHAT"}, {"CHAT"}));
    Day(*s, "2024-05-05", true);
    Day(*s, "2024-05-05", false);
    s->userInfo->userId = "same@example.com";
    s->userInfo->email = "same@example.com";
    return s;
  }
  if (name == "noneTexts") {
    // Texts that are none inside lists, one of them a run of three.
    s->currentLocale = "de";
    s->gameDatas->push_back(Progress("de", 5, {"12", std::nullopt, std::nullopt, std::nullopt, "34"}, {std::nullopt},
                                     {"HAUS", std::nullopt}));
    return s;
  }
  if (name == "locales") {
    const char* locales[] = {"fr", "en", "ru", "pt", "es", "it", "de", "ar", "no", "da", "nl", "jp", "tr", "se"};
    s->currentLocale = "jp";
    s->coins = 4321;
    for (int i = 0; i < 14; ++i) {
      std::vector<Text> cells;
      const int count = i == 0 ? 200 : 3;
      // The last digit is c / 20, at most 9, with c % 20 before it, so the first locale's 200
      // cells all differ: c = 25 gives "51", c = 199 gives "199".
      for (int c = 0; c < count; ++c) cells.push_back(std::to_string(c % 20) + std::to_string(c / 20));
      s->gameDatas->push_back(Progress(locales[i], i + 1, cells, {"WORD" + std::to_string(i)}, {"HINT" + std::to_string(i)}));
    }
    for (int d = 1; d <= 8; ++d) Day(*s, "2024-01-0" + std::to_string(d), d < 5);
    s->adsData->availableAds = 10;
    s->adsData->date = "2024-01-08";
    s->userInfo->lastGiftDate = "2024-01-07";
    s->userInfo->userId = "user-0001";
    s->userInfo->facebookId = "1234567890";
    s->userInfo->email = "all@example.com";
    return s;
  }
  if (name == "sharedTexts") {
    // Thirteen locales that found the same 1,200 words: on disk each later use
    // of a word is a 5-byte reference to the first.
    const char* locales[] = {"fr", "en", "ru", "pt", "es", "it", "de", "ar", "no", "da", "nl", "jp", "tr"};
    std::vector<Text> words;
    for (int w = 0; w < 1200; ++w) {
      std::string word = "SHARED TEXT " + std::to_string(w);
      // Pads with dots and cuts nothing, as the longest text, "SHARED TEXT 1199", has 16
      // characters.
      word.resize(60, '.');
      words.push_back(word);
    }
    s->currentLocale = "en";
    // Each record receives its own copy of the list: 15,600 entries in all, but 1,200 different
    // texts.
    for (int i = 0; i < 13; ++i) s->gameDatas->push_back(Progress(locales[i], 40, {"00"}, words, {}));
    return s;
  }
  throw std::invalid_argument("no such sample");
}

}  // namespace test
