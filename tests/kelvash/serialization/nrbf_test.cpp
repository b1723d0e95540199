#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kelvash/serialization/nrbf_builder.h"
#include "kelvash/serialization/nrbf_reader.h"
#include "kelvash/serialization/nrbf_writer.h"
#include "kelvash/serialization/save_json.h"
#include "support/save_samples.h"
#include "support/temp_dir.h"

namespace {

using namespace kelvash::serialization;
using test::NrbfBuilder;
using test::NrbfMember;

const std::string kStringList =
    "System.Collections.Generic.List`1[[System.String, mscorlib, Version=4.0.0.0, Culture=neutral, "
    "PublicKeyToken=b77a5c561934e089]]";

std::string Json(const SaveData& s) { return ToJsonText(s); }

// --- our own writer ------------------------------------------------------------

TEST(Nrbf, EverySampleRoundTrips) {
  for (const auto& name : test::SampleNames()) {
    const auto original = test::SampleSave(name);
    const auto back = nrbf::DecodeSaveData(nrbf::EncodeSaveData(*original));
    EXPECT_EQ(Json(*back), Json(*original)) << name;
  }
}

size_t Count(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

TEST(Nrbf, WriterLayout) {
  const std::string bytes = nrbf::EncodeSaveData(*test::SampleSave("typical"));
  // Header with root id 1 and version 1.0, then the library, then the root.
  ASSERT_GT(bytes.size(), 30u);
  EXPECT_EQ(bytes.substr(0, 17), std::string("\x00\x01\x00\x00\x00\xFF\xFF\xFF\xFF\x01\x00\x00\x00\x00\x00\x00\x00", 17));
  EXPECT_EQ(bytes[17], 12);                                   // BinaryLibrary
  EXPECT_EQ(bytes.back(), 11);                                // MessageEnd
  EXPECT_EQ(Count(bytes, "kelvash.serialization.SaveData"), 1u);
  // Three calendar days: one class description, then ClassWithId records.
  EXPECT_EQ(Count(bytes, "\x29" "kelvash.serialization.DailyRewardSaveData"), 2u);  // class + array element type
  EXPECT_EQ(Count(bytes, kStringList), 4u);  // three member types of GameplaySaveData + the one list class
}

TEST(Nrbf, WriterBytesAreTheFileFormatOfEarlierVersions) {
  // The seeds "ours-<sample>.bin" were written by earlier versions of the
  // writer; save files and the peer rely on the very same bytes.
  const auto seeds = std::filesystem::path(KELVASH_TEST_SOURCE_DIR) / ".." / "fuzz" / "corpus" / "nrbf_decoder_fuzz";
  for (const char* name : {"fresh", "typical", "nulls", "shared", "locales"}) {
    const std::string seed = test::ReadBytes(seeds / (std::string("ours-") + name + ".bin"));
    EXPECT_TRUE(seed == nrbf::EncodeSaveData(*test::SampleSave(name))) << name;
  }
}

// Thousands of texts, many of them repeated within and across locales, of
// every length class of the length prefix (one, two and three bytes), with
// nulls, empty texts and texts that differ only in one byte or in length.
SaveData ManyTexts() {
  SaveData s;
  s.currentLocale = "de";
  s.coins = 987;
  const char* locales[] = {"fr", "en", "ru", "pt", "es", "it", "de", "ar", "no", "da", "nl", "jp", "tr", "se"};
  const std::string huge(20000, 'h');
  for (int l = 0; l < 14; ++l) {
    auto g = std::make_shared<GameplaySaveData>(std::string(locales[l]));
    g->level = 10 + l;
    for (int i = 0; i < 300; ++i) g->unlockedCells->push_back(std::to_string(i % 40) + std::to_string(i / 40));
    for (int i = 0; i < 120; ++i) {
      if (i % 17 == 16) {
        g->wordsFound->push_back(std::nullopt);
      } else if (i % 23 == 22) {
        g->wordsFound->push_back(std::string());
      } else if (i % 31 == 30) {
        std::string text = std::string(locales[l]) + "-long-" + std::to_string(i);
        text.resize(90 + (i * 37 + l * 11) % 120, static_cast<char>('a' + l));
        g->wordsFound->push_back(text);
      } else {
        g->wordsFound->push_back(std::string(locales[l]) + "WORD" + std::to_string(i));
      }
    }
    // The words of the locale before, the same word with one letter more or
    // one letter changed, and a text too long for a two-byte length.
    if (l > 0) *g->unlockedHints = *s.gameDatas->back()->wordsFound;
    for (int i = 0; i < 40; ++i) {
      g->unlockedHints->push_back("HINT" + std::to_string(i));
      g->unlockedHints->push_back("HINT" + std::to_string(i) + "X");
      g->unlockedHints->push_back("HJNT" + std::to_string(i));
    }
    if (l % 5 == 3) g->unlockedHints->push_back(huge);
    s.gameDatas->push_back(g);
  }
  return s;
}

TEST(Nrbf, ManyTextsAreWrittenAsEarlierVersionsWroteThem) {
  // Written by an earlier version of the writer. The same thread encodes the
  // large record again after a small one and a fresh one: what one save
  // keeps for the next must not change the bytes.
  const auto here = std::filesystem::path(KELVASH_TEST_SOURCE_DIR);
  const auto seeds = here / ".." / "fuzz" / "corpus" / "nrbf_decoder_fuzz";
  const std::string golden = test::ReadBytes(here / "kelvash" / "serialization" / "data" / "ours-many-texts.bin");
  const std::string typical = test::ReadBytes(seeds / "ours-typical.bin");
  const std::string fresh = test::ReadBytes(seeds / "ours-fresh.bin");
  const SaveData many = ManyTexts();
  for (int round = 0; round < 3; ++round) {
    const std::string bytes = nrbf::EncodeSaveData(many);
    ASSERT_EQ(bytes.size(), golden.size()) << round;
    const auto differ = std::mismatch(bytes.begin(), bytes.end(), golden.begin()).first - bytes.begin();
    EXPECT_EQ(differ, static_cast<std::ptrdiff_t>(bytes.size())) << "first differing byte, round " << round;
    EXPECT_TRUE(nrbf::EncodeSaveData(*test::SampleSave("typical")) == typical) << round;
    EXPECT_TRUE(nrbf::EncodeSaveData(SaveData()) == fresh) << round;
  }
  EXPECT_EQ(Json(*nrbf::DecodeSaveData(golden)), Json(many));
}

TEST(Nrbf, SavesOnSeveralThreadsWriteWhatEachWritesAlone) {
  // The records share most of their texts, and each thread saves its own
  // over and over while the others do.
  const SaveData many = ManyTexts();
  const auto typical = test::SampleSave("typical");
  const auto shared = test::SampleSave("shared");
  const std::vector<const SaveData*> records = {&many, typical.get(), shared.get()};
  std::vector<std::string> alone;
  for (const SaveData* r : records) alone.push_back(nrbf::EncodeSaveData(*r));
  std::vector<int> wrong(records.size(), 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < records.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 40; ++round) {
        if (nrbf::EncodeSaveDataInPlace(*records[t]) != alone[t]) ++wrong[t];
        if (nrbf::EncodeSaveData(*records[(t + 1) % records.size()]) != alone[(t + 1) % records.size()]) ++wrong[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (size_t t = 0; t < records.size(); ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

TEST(Nrbf, EqualTextsAreWrittenOnceAndEmptyListsShareOneArray) {
  const std::string shared = nrbf::EncodeSaveData(*test::SampleSave("shared"));
  EXPECT_EQ(Count(shared, "\x04" "CHAT"), 1u);
  EXPECT_EQ(Count(shared, "\x10" "same@example.com"), 1u);
  EXPECT_EQ(Count(shared, "\x0A" "2024-05-05"), 1u);

  SaveData s;
  s.Init("en");  // three empty string lists and an empty calendar
  const std::string bytes = nrbf::EncodeSaveData(s);
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\x11'), 1);  // one ArraySingleString
  EXPECT_EQ(Json(*nrbf::DecodeSaveData(bytes)), Json(s));
}

TEST(Nrbf, SharedListsStaySharedThroughARoundTrip) {
  SaveData s;
  s.Init("en");
  auto g = s.gameDatas->at(0);
  g->wordsFound->push_back("ONE");
  g->unlockedHints = g->wordsFound;  // one list object held twice
  const auto back = nrbf::DecodeSaveData(nrbf::EncodeSaveData(s));
  auto bg = back->gameDatas->at(0);
  EXPECT_EQ(bg->wordsFound, bg->unlockedHints);
  EXPECT_NE(bg->wordsFound, bg->unlockedCells);
}

TEST(Nrbf, StringMessages) {
  for (std::string text : {std::string(), std::string("eyJnYW1lRGF0YSI6e319"), test::LongSampleText()}) {
    const std::string bytes = nrbf::EncodeStringMessage(text);
    EXPECT_EQ(nrbf::DecodeStringMessage(bytes), text);
    EXPECT_THROW(nrbf::DecodeSaveData(bytes), SaveReadError);
  }
  EXPECT_THROW(nrbf::DecodeStringMessage(nrbf::EncodeSaveData(SaveData{})), SaveReadError);
}

// --- layouts other writers may produce ---------------------------------------------

struct Layout {
  std::string library = "Some.Other.Module, Version=3.2.1.0, Culture=neutral, PublicKeyToken=null";
  std::function<std::int32_t(int)> id = [](int n) { return n; };
  std::int32_t libraryId = 2;
  bool reverse = false;    // objects after the ones that refer to them
  bool inlined = false;    // nested objects written in place of their reference
  bool untypedRoot = false;  // root as ClassWithMembers: its int member a bare value
  int spare = 0;           // extra null entries in the cell array
  std::string trailing;    // bytes after the end record
};

// A SaveData with currentLocale "de", coins 42 and one GameplaySaveData
// ("de", level 3, cells "12", "34" and "de" again), the text "de" written once.
std::string Message(const Layout& o) {
  auto id = o.id;
  const std::string gameplayList =
      "System.Collections.Generic.List`1[[kelvash.serialization.GameplaySaveData, " + o.library + "]]";
  auto chunk = [](const std::function<void(NrbfBuilder&)>& f) {
    NrbfBuilder b;
    f(b);
    return b.bytes();
  };
  std::string cells = chunk([&](NrbfBuilder& b) {
    b.StringArray(id(9), 3 + o.spare).String(id(10), "12").String(id(11), "34").Ref(id(3));
    int left = o.spare;
    if (left > 0) {
      b.Null();
      --left;
    }
    while (left > 0) {
      const int run = std::min(left, left > 300 ? 100000 : 255);
      if (run > 255) b.Nulls(run);
      else b.Nulls256(run);
      left -= run;
    }
  });
  std::string cellList = chunk([&](NrbfBuilder& b) {
    b.Class(id(8), kStringList, {{"_items", 6}, {"_size", 0, 8}, {"_version", 0, 8}});
    if (o.inlined) b.Raw(cells);
    else b.Ref(id(9));
    b.Int32(3).Int32(77);
  });
  std::string gameplay = chunk([&](NrbfBuilder& b) {
    b.Class(id(6), "kelvash.serialization.GameplaySaveData",
            {{"locale", 1}, {"level", 0, 8}, {"unlockedCells", 3, 0, kStringList}}, o.libraryId);
    b.Ref(id(3)).Int32(3);
    if (o.inlined) b.Raw(cellList);
    else b.Ref(id(8));
  });
  std::string array = chunk([&](NrbfBuilder& b) {
    b.ClassArray(id(5), 2, "kelvash.serialization.GameplaySaveData", o.libraryId);
    if (o.inlined) b.Raw(gameplay);
    else b.Ref(id(6));
    b.Null();
  });
  std::string list = chunk([&](NrbfBuilder& b) {
    b.Class(id(4), gameplayList,
            {{"_items", 4, 0, "kelvash.serialization.GameplaySaveData[]", o.libraryId}, {"_size", 0, 8}, {"_version", 0, 8}});
    if (o.inlined) b.Raw(array);
    else b.Ref(id(5));
    b.Int32(1).Int32(0);
  });
  std::string root = chunk([&](NrbfBuilder& b) {
    if (o.untypedRoot) {
      b.Byte(3).Int32(id(1)).Lps("kelvash.serialization.SaveData").Int32(3).Lps("currentLocale").Lps("coins").Lps("gameDatas");
      b.Int32(o.libraryId).String(id(3), "de").Int32(42);
    } else {
      b.Class(id(1), "kelvash.serialization.SaveData",
              {{"currentLocale", 1}, {"coins", 0, 8}, {"gameDatas", 3, 0, gameplayList}}, o.libraryId);
      b.String(id(3), "de").Int32(42);
    }
    if (o.inlined) b.Raw(list);
    else b.Ref(id(4));
  });
  std::vector<std::string> objects = o.inlined ? std::vector<std::string>{root}
                                               : std::vector<std::string>{root, list, array, gameplay, cellList, cells};
  if (o.reverse) std::reverse(objects.begin(), objects.end());
  NrbfBuilder b;
  b.Header(id(1)).Library(o.libraryId, o.library);
  for (const auto& obj : objects) b.Raw(obj);
  b.End().Raw(o.trailing);
  return b.bytes();
}

void ExpectExpectedRecord(const std::string& bytes) {
  const auto s = nrbf::DecodeSaveData(bytes);
  EXPECT_EQ(s->currentLocale, "de");
  EXPECT_EQ(s->coins, 42);
  ASSERT_EQ(s->gameDatas->size(), 1u);
  const auto& g = *s->gameDatas->at(0);
  EXPECT_EQ(g.locale, "de");
  EXPECT_EQ(g.level, 3);
  EXPECT_EQ(*g.unlockedCells, (std::vector<Text>{"12", "34", "de"}));
  EXPECT_TRUE(g.wordsFound->empty());             // members absent from the class: constructor values
  EXPECT_EQ(s->userInfo->ads, true);
}

TEST(Nrbf, ReaderAcceptsOtherLayouts) {
  struct Case {
    const char* name;
    std::function<void(Layout&)> change;
  };
  const Case cases[] = {
      {"referencesForward", [](Layout&) {}},
      {"objectsBeforeTheirHolders", [](Layout& o) { o.reverse = true; }},
      {"nestedObjectsInline", [](Layout& o) { o.inlined = true; }},
      {"untypedRootClass", [](Layout& o) { o.untypedRoot = true; }},
      {"oneSpareNull", [](Layout& o) { o.spare = 1; }},
      {"shortNullRun", [](Layout& o) { o.spare = 200; }},
      {"longNullRun", [](Layout& o) { o.spare = 100301; }},
      {"oddIds",
       [](Layout& o) {
         o.id = [](int n) { return n % 2 ? -n * 7919 : n * 104729; };
         o.libraryId = 123456;
       }},
      {"smallAndHugeIdsMixed",  // table-indexed and listed ids in one message
       [](Layout& o) { o.id = [](int n) { return n % 3 == 0 ? n * 104729 : n; }; }},
      {"bytesAfterTheEnd", [](Layout& o) { o.trailing = std::string("\x00\x05garbage\x0B", 10); }},
      {"otherLibraryName", [](Layout& o) { o.library = "X"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Layout o;
    c.change(o);
    ExpectExpectedRecord(Message(o));
  }
}

// Layouts Mono's formatter reads (the interop tests show it): class records
// without member types, whose int and bool members are bare values; null
// members as runs of one; texts that are none inside a list of texts.
TEST(Nrbf, ReaderAcceptsOtherWritersNullsAndUntypedClasses) {
  SaveData expected;
  expected.coins = 42;
  auto g = std::make_shared<GameplaySaveData>("de");
  g->level = 3;
  g->unlockedCells->assign({"12", std::nullopt, std::nullopt, "34"});
  expected.gameDatas->push_back(g);
  for (bool memberTypes : {true, false}) {
    for (auto nulls : {test::NullStyle::Single, test::NullStyle::Run256, test::NullStyle::Run}) {
      SCOPED_TRACE(testing::Message() << "member types " << memberTypes << ", null style " << static_cast<int>(nulls));
      const auto s = nrbf::DecodeSaveData(test::OtherWriterSave(memberTypes, nulls));
      EXPECT_EQ(Json(*s), Json(expected));
      // Written back by our writer, the none texts stay none.
      EXPECT_EQ(Json(*nrbf::DecodeSaveData(nrbf::EncodeSaveData(*s))), Json(expected));
    }
  }
}

TEST(Nrbf, UnknownAndEmptyMemberNamesAreSkipped) {
  // Extra members before, between and after the known ones, one of them
  // with an empty name where the class has no member of that place.
  NrbfBuilder b;
  b.Header(1).Library(2, "L");
  b.Class(1, "kelvash.serialization.SaveData",
          {{"", 0, 8}, {"coins", 0, 8}, {"extra", 1}, {"currentLocale", 1}, {"", 0, 8}, {"", 0, 8}, {"", 0, 8},
           {"", 0, 8}, {"", 0, 8}},
          2);
  b.Int32(1).Int32(42).Null().String(3, "de").Int32(5).Int32(6).Int32(7).Int32(8).Int32(9);
  b.End();
  const auto s = nrbf::DecodeSaveData(b.bytes());
  EXPECT_EQ(s->coins, 42);
  EXPECT_EQ(s->currentLocale, "de");
}

TEST(Nrbf, HugeSpareCapacityCostsNothing) {
  // A backing array of 2^31-1 entries, all null, behind an empty list.
  NrbfBuilder ok;
  const std::string gameplayList = "System.Collections.Generic.List`1[[kelvash.serialization.GameplaySaveData, L]]";
  ok.Header(1).Library(2, "L");
  ok.Class(1, "kelvash.serialization.SaveData", {{"gameDatas", 3, 0, gameplayList}}, 2).Ref(3);
  ok.Class(3, gameplayList, {{"_items", 4, 0, "kelvash.serialization.GameplaySaveData[]", 2}, {"_size", 0, 8}})
      .Ref(4)
      .Int32(0);
  ok.ClassArray(4, 0x7FFFFFFF, "kelvash.serialization.GameplaySaveData", 2).Nulls(0x7FFFFFFF);
  ok.End();
  EXPECT_TRUE(nrbf::DecodeSaveData(ok.bytes())->gameDatas->empty());
}

// --- broken and hostile messages -------------------------------------------------------

// Replaces the first occurrence of `from` in the message by `to`.
std::string Patch(std::string bytes, const std::string& from, const std::string& to) {
  const size_t at = bytes.find(from);
  EXPECT_NE(at, std::string::npos) << "patch target missing";
  if (at != std::string::npos) bytes.replace(at, from.size(), to);
  return bytes;
}

std::string PatchAll(std::string bytes, const std::string& from, const std::string& to) {
  for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size())) {
    bytes.replace(at, from.size(), to);
  }
  return bytes;
}

std::string Le(std::int32_t v) {
  NrbfBuilder b;
  b.Int32(v);
  return b.bytes();
}

TEST(Nrbf, BrokenMessagesAreCleanFailures) {
  const std::string good = Message(Layout{});
  const std::string refTo4 = std::string("\x09") + Le(4);
  const std::string cellsHead = std::string("\x11") + Le(9) + Le(3);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"noHeader", good.substr(17)},
      {"wrongVersion", Patch(good, std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8), std::string("\x02\x00\x00\x00\x00\x00\x00\x00", 8))},
      {"noEnd", good.substr(0, good.size() - 1)},
      {"danglingReference", Patch(good, refTo4, std::string("\x09") + Le(99))},
      {"referenceToTheWrongKind", Patch(good, refTo4, std::string("\x09") + Le(3))},
      {"rootIsNotASaveData", Patch(good, "kelvash.serialization.SaveData", "kelvash.serialization.SaveDatX")},
      {"listOfTheWrongElement", PatchAll(good, "List`1[[kelvash.serialization.GameplaySaveData,", "List`1[[kelvash.serialization.GameplaySaveDatX,")},
      {"listLongerThanItsArray", Patch(good, cellsHead, std::string("\x11") + Le(9) + Le(2))},
      {"stringCountPastTheEnd", Patch(good, cellsHead, std::string("\x11") + Le(9) + Le(0x7FFFFFF0))},
      {"memberCountPastTheEnd", Patch(good, std::string("kelvash.serialization.SaveData") + Le(3), std::string("kelvash.serialization.SaveData") + Le(0x7FFFFFFF))},
      {"stringLengthPastTheEnd", Patch(good, "\x02" "12", "\xFF\xFF\xFF\xFF\x07" "12")},
      {"stringLengthTooLong", Patch(good, "\x02" "12", "\xFF\xFF\xFF\xFF\xFF\x01")},
      {"duplicateId", Patch(good, std::string("\x06") + Le(11), std::string("\x06") + Le(10))},
      {"textNotUtf8", Patch(good, "\x02" "34", "\x02\xC3\x28")},
      {"unknownRecord", Patch(good, refTo4, std::string("\x30") + Le(4))},
      {"methodCall", Patch(good, refTo4, std::string("\x15") + Le(4))},
      {"nullRunOutsideAnArray", Patch(good, refTo4, std::string("\x0D\x02\x0A\x0A\x0A"))},
      {"longNullRunOutsideAnArray", Patch(good, refTo4, std::string("\x0E") + Le(2))},
      {"emptyNullRunOutsideAnArray", Patch(good, refTo4, std::string("\x0D\x00\x0A\x0A\x0A"))},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(nrbf::DecodeSaveData(c.bytes), SaveReadError) << c.name;
  }
}

TEST(Nrbf, WrongMemberTypesAreCleanFailures) {
  const std::string gameplayList = "System.Collections.Generic.List`1[[kelvash.serialization.GameplaySaveData, L]]";
  auto root = [&](const std::vector<NrbfMember>& members, const std::function<void(NrbfBuilder&)>& values) {
    NrbfBuilder b;
    b.Header(1).Library(2, "L").Class(1, "kelvash.serialization.SaveData", members, 2);
    values(b);
    b.End();
    return b.bytes();
  };
  EXPECT_THROW(nrbf::DecodeSaveData(root({{"coins", 1}}, [](NrbfBuilder& b) { b.String(3, "100"); })), SaveReadError);
  EXPECT_THROW(nrbf::DecodeSaveData(root({{"coins", 0, 1}}, [](NrbfBuilder& b) { b.Bool(true); })), SaveReadError);
  EXPECT_THROW(nrbf::DecodeSaveData(root({{"currentLocale", 0, 8}}, [](NrbfBuilder& b) { b.Int32(5); })), SaveReadError);
  EXPECT_THROW(nrbf::DecodeSaveData(root({{"userInfo", 4, 0, "kelvash.serialization.UserInfoSaveData", 2}},
                                         [](NrbfBuilder& b) { b.Ref(1); })),
               SaveReadError);  // a SaveData where a UserInfoSaveData belongs: no loops possible
  // A calendar whose days list points back at the root.
  EXPECT_THROW(nrbf::DecodeSaveData(root({{"gameDatas", 3, 0, gameplayList}}, [&](NrbfBuilder& b) {
                 b.Ref(3);
                 b.Class(3, gameplayList, {{"_items", 4, 0, "kelvash.serialization.GameplaySaveData[]", 2}, {"_size", 0, 8}});
                 b.Ref(4).Int32(1);
                 b.ClassArray(4, 1, "kelvash.serialization.GameplaySaveData", 2).Ref(1);
               })),
               SaveReadError);
  // A null where a list holds an element.
  EXPECT_THROW(nrbf::DecodeSaveData(root({{"gameDatas", 3, 0, gameplayList}}, [&](NrbfBuilder& b) {
                 b.Ref(3);
                 b.Class(3, gameplayList, {{"_items", 4, 0, "kelvash.serialization.GameplaySaveData[]", 2}, {"_size", 0, 8}});
                 b.Ref(4).Int32(1);
                 b.ClassArray(4, 1, "kelvash.serialization.GameplaySaveData", 2).Null();
               })),
               SaveReadError);
  // Null nested records and lists read as fresh ones.
  const auto s = nrbf::DecodeSaveData(
      root({{"gameDatas", 3, 0, gameplayList}, {"adsData", 4, 0, "kelvash.serialization.AdsSaveData", 2}},
           [](NrbfBuilder& b) { b.Null().Null(); }));
  EXPECT_TRUE(s->gameDatas && s->gameDatas->empty());
  EXPECT_TRUE(s->adsData != nullptr);
}

TEST(Nrbf, DeepNestingIsRefusedWithoutRecursingAway) {
  NrbfBuilder b;
  b.Header(1);
  for (int i = 0; i < 100000; ++i) b.Byte(16).Int32(i + 1).Int32(1);  // object[1] holding the next one inline
  EXPECT_THROW(nrbf::DecodeSaveData(b.bytes()), SaveReadError);
}

TEST(Nrbf, OneTextReferencedManyTimesCannotBlowUpMemory) {
  const std::string gameplayList = "System.Collections.Generic.List`1[[kelvash.serialization.GameplaySaveData, L]]";
  const int refs = 200000;
  NrbfBuilder m;
  m.Header(1).Library(2, "L");
  m.Class(1, "kelvash.serialization.SaveData", {{"gameDatas", 3, 0, gameplayList}}, 2).Ref(3);
  m.Class(3, gameplayList, {{"_items", 4, 0, "kelvash.serialization.GameplaySaveData[]", 2}, {"_size", 0, 8}}).Ref(4).Int32(1);
  m.ClassArray(4, 1, "kelvash.serialization.GameplaySaveData", 2).Ref(5);
  m.Class(5, "kelvash.serialization.GameplaySaveData", {{"unlockedCells", 3, 0, kStringList}}, 2).Ref(6);
  m.Class(6, kStringList, {{"_items", 6}, {"_size", 0, 8}}).Ref(7).Int32(refs);
  m.StringArray(7, refs).String(8, std::string(65536, 'x'));
  for (int i = 1; i < refs; ++i) m.Ref(8);
  m.End();
  // ~1 MB of message would be 13 GB of record.
  EXPECT_THROW(nrbf::DecodeSaveData(m.bytes()), SaveReadError);
}

TEST(Nrbf, EveryTruncationAndByteChangeFailsCleanly) {
  const std::string good = nrbf::EncodeSaveData(*test::SampleSave("typical"));
  for (size_t n = 0; n < good.size(); ++n) {
    EXPECT_THROW(nrbf::DecodeSaveData(good.substr(0, n)), SaveReadError) << n;
  }
  // A changed byte may still decode (a different coin count), but nothing
  // other than SaveReadError may come out.
  size_t decoded = 0;
  for (size_t i = 0; i < good.size(); ++i) {
    for (int value : {0x00, 0x01, 0x7F, 0x80, 0xFF, good[i] ^ 0x10}) {
      std::string bytes = good;
      bytes[i] = static_cast<char>(value);
      try {
        nrbf::DecodeSaveData(bytes);
        ++decoded;
      } catch (const SaveReadError&) {
      }
    }
  }
  EXPECT_GT(decoded, 0u);
}

}  // namespace
