/*
 * The tests fix the JSON text of the current and the old save record in both directions. Writing
 * is compared with literal texts, so key order, null for a text that is none and the lack of
 * spaces are all part of the form. Reading starts from the constructor values, replaces what the
 * keys supply and throws SaveReadError when a value has the wrong type or range. Round trips are
 * compared by writing the record again, with the literal texts tying that output to the real
 * fields.
 */
#include "kelvash/serialization/save_json.h"

#include <gtest/gtest.h>

#include "support/save_samples.h"

namespace {

using namespace kelvash::serialization;

TEST(SaveJson, FreshRecordHasEveryKeyInFieldOrderAndNullTexts) {
  // The adjacent literals join into one text without line breaks. Adding, renaming or moving a
  // field changes the stored form and has to show up here.
  EXPECT_EQ(ToJsonText(SaveData{}),
            R"({"currentLocale":null,"coins":100,"gameDatas":[],"dailyRewardsData":{"rewards":[]},)"
            R"("adsData":{"availableAds":0,"date":null},"userInfo":{"ads":true,"facebookLiked":false,"logged":false,)"
            R"("lastGiftDate":null,"userId":null,"facebookId":null,"email":null,"emailVerified":false},)"
            R"("rateData":{"interacted":false,"enjoyed":false,"rated":false}})");
}

TEST(SaveJson, NestedRecordsKeepFieldOrder) {
  SaveData s;
  s.Init("en");
  s.gameDatas->at(0)->unlockedCells->push_back("34");
  s.dailyRewardsData->rewards->push_back(std::make_shared<DailyRewardSaveData>("2024-03-01", true));
  const std::string text = ToJsonText(s);
  // Init made the one progress record at level 1, and the cell was pushed into it; the two
  // untouched lists are written as [] and not left out.
  EXPECT_NE(text.find(R"("gameDatas":[{"locale":"en","level":1,"unlockedCells":["34"],"wordsFound":[],"unlockedHints":[]}])"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"({"rewards":[{"date":"2024-03-01","claimed":true}]})"), std::string::npos) << text;
}

TEST(SaveJson, OldRecordForm) {
  OldSaveData old;
  auto level = std::make_shared<OldLevelByLocalData>();
  auto word = std::make_shared<OldUnlockedByWordData>();
  word->wordIndex = 2;
  word->unlockedIndexes->assign({0, 3});
  level->unlockedDatas->push_back(word);
  old.gameData->localeLevels->push_back(level);
  EXPECT_EQ(ToJsonText(old),
            R"({"gameData":{"localeLevels":[{"level":1,"locale":"en","unlockedDatas":[{"wordIndex":2,)"
            R"("hintUnlocked":false,"unlockedIndexes":[0,3],"foundWords":[]}]}],"coins":100}})");
  // The old form must also survive a round trip, since a record is read from it when an old save
  // is migrated.
  EXPECT_EQ(ToJsonText(*FromJsonText<OldSaveData>(ToJsonText(old))), ToJsonText(old));
}

TEST(SaveJson, EverySampleReadsBackToTheSameRecord) {
  for (const auto& name : test::SampleNames()) {
    const auto original = test::SampleSave(name);
    const std::string text = ToJsonText(*original);
    const auto back = FromJsonText<SaveData>(text);
    EXPECT_EQ(ToJsonText(*back), text) << name;
  }
}

TEST(SaveJson, NullTextsReadBackAsNone) {
  const auto back = FromJsonText<SaveData>(ToJsonText(*test::SampleSave("nulls")));
  EXPECT_FALSE(back->currentLocale.has_value());
  EXPECT_FALSE(back->gameDatas->at(0)->locale.has_value());
  EXPECT_FALSE(back->dailyRewardsData->rewards->at(0)->date.has_value());
  EXPECT_FALSE(back->userInfo->lastGiftDate.has_value());
  EXPECT_TRUE(back->userInfo->IsGiftAvailable());
}

TEST(SaveJson, MissingKeysKeepTheConstructorValues) {
  // Keys are missing at several depths here: whole records, fields of a nested record and fields
  // of list entries. Each gap is filled by the constructor of the record it belongs to, so the
  // "de" entry gets level 1.
  const auto s = FromJsonText<SaveData>(R"({"coins":7,"gameDatas":[{"locale":"de"}],"userInfo":{"logged":true},
                                           "dailyRewardsData":{"rewards":[{"claimed":true}]}})");
  EXPECT_EQ(s->coins, 7);
  EXPECT_FALSE(s->currentLocale.has_value());
  EXPECT_EQ(s->gameDatas->at(0)->level, 1);
  EXPECT_TRUE(s->gameDatas->at(0)->unlockedHints->empty());
  EXPECT_TRUE(s->userInfo->logged);
  EXPECT_TRUE(s->userInfo->ads);  // constructor value
  EXPECT_FALSE(s->dailyRewardsData->rewards->at(0)->date.has_value());
  EXPECT_EQ(s->adsData->availableAds, 0);

  const auto empty = FromJsonText<SaveData>("{}");
  EXPECT_EQ(ToJsonText(*empty), ToJsonText(SaveData{}));
  const auto old = FromJsonText<OldSaveData>(R"({"gameData":{"localeLevels":[{"level":5}]}})");
  EXPECT_EQ(old->gameData->coins, 100);
  EXPECT_EQ(old->gameData->localeLevels->at(0)->locale, "en");
}

TEST(SaveJson, WrongTypesAndNonObjectsAreCleanFailures) {
  // The two large coin values lie one beyond either end of a 32-bit int and must fail instead of
  // wrapping round. Null fails as a whole document, as a flag and as an entry of gameDatas,
  // although null for the list itself is accepted. The last text holds a byte that is not valid
  // UTF-8.
  const char* bad[] = {
      "",
      "not json",
      "[]",
      "null",
      "42",
      R"({"coins":"100"})",
      R"({"coins":1.5})",
      R"({"coins":2147483648})",
      R"({"coins":-2147483649})",
      R"({"currentLocale":5})",
      R"({"gameDatas":{}})",
      R"({"gameDatas":[5]})",
      R"({"gameDatas":[null]})",
      R"({"gameDatas":[{"unlockedCells":[1]}]})",
      R"({"gameDatas":[{"level":true}]})",
      R"({"dailyRewardsData":[]})",
      R"({"dailyRewardsData":{"rewards":[{"claimed":1}]}})",
      R"({"adsData":{"date":false}})",
      R"({"userInfo":{"ads":"true"}})",
      R"({"rateData":{"rated":null}})",
      R"({"coins":1)",
      "{\"currentLocale\":\"\xFF\"}",
  };
  for (const char* text : bad) {
    EXPECT_THROW(FromJsonText<SaveData>(text), SaveReadError) << text;
  }
  // In the old form foundWords holds numbers, so a word index given as text is a wrong type.
  EXPECT_THROW(FromJsonText<OldSaveData>(R"({"gameData":{"localeLevels":[{"unlockedDatas":[{"foundWords":["1"]}]}]}})"),
               SaveReadError);
  EXPECT_THROW(FromJsonText<OldSaveData>(R"({"gameData":[]})"), SaveReadError);
}

TEST(SaveJson, NullListsAndRecordsReadAsMissingKeys) {
  struct Case {
    const char* text;
    const char* same;  // the same record without the null keys
  };
  // Each pair is read and written again: the text with nulls must give the same output as the one
  // without those keys, so null may neither fail nor leave a list or record pointer unset.
  const Case cases[] = {
      {R"({"coins":5,"gameDatas":null})", R"({"coins":5})"},
      {R"({"gameDatas":[{"locale":"de","unlockedCells":null,"wordsFound":null,"unlockedHints":null}]})",
       R"({"gameDatas":[{"locale":"de"}]})"},
      {R"({"dailyRewardsData":null,"adsData":null,"userInfo":null,"rateData":null})", "{}"},
      {R"({"dailyRewardsData":{"rewards":null}})", "{}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToJsonText(*FromJsonText<SaveData>(c.text)), ToJsonText(*FromJsonText<SaveData>(c.same))) << c.text;
  }
  const Case oldCases[] = {
      {R"({"gameData":null})", "{}"},
      {R"({"gameData":{"localeLevels":null,"coins":7}})", R"({"gameData":{"coins":7}})"},
      {R"({"gameData":{"localeLevels":[{"unlockedDatas":null}]}})", R"({"gameData":{"localeLevels":[{}]}})"},
      {R"({"gameData":{"localeLevels":[{"unlockedDatas":[{"unlockedIndexes":null,"foundWords":null}]}]}})",
       R"({"gameData":{"localeLevels":[{"unlockedDatas":[{}]}]}})"},
  };
  for (const auto& c : oldCases) {
    EXPECT_EQ(ToJsonText(*FromJsonText<OldSaveData>(c.text)), ToJsonText(*FromJsonText<OldSaveData>(c.same))) << c.text;
  }
}

TEST(SaveJson, TextsThatAreNoneInsideListsStayNone) {
  const auto s = FromJsonText<SaveData>(R"({"gameDatas":[{"wordsFound":[null,"A",null],"unlockedCells":[""]}]})");
  const auto& g = *s->gameDatas->at(0);
  // None entries keep their places, as the list has three entries and not one. An empty text is a
  // value of its own and is written back as "", not null.
  EXPECT_EQ(*g.wordsFound, (std::vector<Text>{std::nullopt, "A", std::nullopt}));
  EXPECT_EQ(*g.unlockedCells, (std::vector<Text>{""}));
  EXPECT_NE(ToJsonText(*s).find(R"("unlockedCells":[""],"wordsFound":[null,"A",null])"), std::string::npos);
}

TEST(SaveJson, IntegerLimitsAreKept) {
  const auto s = FromJsonText<SaveData>(R"({"coins":-2147483648,"adsData":{"availableAds":2147483647}})");
  // The lowest int is spelled as a subtraction because 2147483648 does not fit an int before the
  // minus sign is applied.
  EXPECT_EQ(s->coins, -2147483647 - 1);
  EXPECT_EQ(s->adsData->availableAds, 2147483647);
}

}  // namespace
