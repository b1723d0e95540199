/*
 * The tests run the save manager's whole start-up and its saving against real files in a temporary
 * folder, for the current format and the old one. A test puts files in the data folder and loads a
 * scene; creating the save manager there reads or migrates them, runs the start-up chain and
 * raises OnSaveLoaded. Outcomes are then checked in the record in memory, the bytes on disk and
 * the captured log. A hook on the steps of an atomic write produces failures and kills, and a
 * second World on the same folder stands for the next start of the game.
 */
#include "kelvash/serialization/save_manager.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/atomic_file.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/world.h"
#include "kelvash/game/game_manager.h"
#include "kelvash/game/start_up.h"
#include "kelvash/localization/localization_manager.h"
#include "kelvash/serialization/base64.h"
#include "kelvash/serialization/data_serializer.h"
#include "kelvash/serialization/nrbf_reader.h"
#include "kelvash/serialization/nrbf_writer.h"
#include "kelvash/serialization/save_json.h"
#include "support/temp_dir.h"

namespace {

using engine::LogLevel;
using kelvash::localization::LocaleTranslation;
using kelvash::localization::LocalizationManager;
using kelvash::serialization::DataSerializer;
using kelvash::serialization::GameplaySaveData;
using kelvash::serialization::OldLevelByLocalData;
using kelvash::serialization::OldSaveData;
using kelvash::serialization::SaveData;
using kelvash::serialization::SaveManager;
namespace fs = std::filesystem;

constexpr const char* kSaveName = "01bdf2e457674.bin";
constexpr const char* kOldSaveName = "fe41f978f0231b3f7dd3de424.bin";

std::shared_ptr<const LocaleTranslation> Table(std::string locale) {
  auto t = std::make_shared<LocaleTranslation>();
  t->locale = std::move(locale);
  // Reads t->locale because the parameter has been moved from on the line above.
  t->translations = {{"play", "play-" + t->locale}};
  return t;
}

// What a first start on a German device leaves on disk once something has
// saved: the locale and its first level, nothing earned yet.
std::shared_ptr<SaveData> FirstStartSave(const std::string& locale) {
  // Coins stay at 100 and the level at 1. The migration tests rely on exactly this record counting
  // as one without progress.
  auto s = std::make_shared<SaveData>();
  s->currentLocale = locale;
  s->gameDatas->push_back(std::make_shared<GameplaySaveData>(locale));
  return s;
}

// The entries keep the order given, which matters because migration carries over only the first.
// An empty list makes an old save that has coins but no locale.
std::shared_ptr<OldSaveData> OldSave(int coins, std::vector<std::pair<std::string, int>> levels) {
  auto old = std::make_shared<OldSaveData>();
  old->gameData->coins = coins;
  for (const auto& [locale, level] : levels) {
    auto entry = std::make_shared<OldLevelByLocalData>();
    entry->locale = locale;
    entry->level = level;
    old->gameData->localeLevels->push_back(entry);
  }
  return old;
}

// Coins 350, level 4 and a found word differ from the creation values, and "de" differs from the
// "se" a Swedish device gets, so a loaded record cannot be mistaken for a fresh one.
std::shared_ptr<SaveData> GermanSave() {
  auto s = std::make_shared<SaveData>();
  s->currentLocale = "de";
  s->coins = 350;
  auto de = std::make_shared<GameplaySaveData>(std::string("de"));
  de->level = 4;
  de->wordsFound->push_back("HAUS");
  s->gameDatas->push_back(de);
  return s;
}

// The old format: one string message holding Base64 of the JSON form.
std::string OldSaveFile(const OldSaveData& old) {
  return kelvash::serialization::nrbf::EncodeStringMessage(DataSerializer::EncodeDataForSave(old));
}

// Decodes the bytes without going through the manager, so a test sees what reached the disk and
// not the record in memory.
std::shared_ptr<SaveData> ReadSaveFile(const fs::path& file) {
  return kelvash::serialization::nrbf::DecodeSaveData(test::ReadBytes(file));
}

// Names in the data folder that start with `prefix`.
std::vector<std::string> NamesStartingWith(const fs::path& folder, const std::string& prefix) {
  // Keeps the order in which ListNames returns the names; the clean-up test takes the first as the
  // oldest. Calling rfind with position 0 matches only at the start of a name.
  std::vector<std::string> out;
  for (auto& n : test::ListNames(folder))
    if (n.rfind(prefix, 0) == 0) out.push_back(n);
  return out;
}

// While an object of this class lives, the chosen write step reports a full disk and the other
// steps go ahead. The hook is shared by the whole process and the destructor installs an empty
// one, so the scope has to end before a save that should succeed, and two such objects must not
// overlap.
class AtomicWriteFailure {
 public:
  explicit AtomicWriteFailure(engine::AtomicWriteStep failing) {
    engine::atomic_file_testing::SetHook([failing](engine::AtomicWriteStep step, const fs::path&) {
      return step == failing ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
    });
  }
  ~AtomicWriteFailure() { engine::atomic_file_testing::SetHook({}); }
};

// A data folder in a temporary place, a Swedish device, and the first scene
// authored as the program does it: localization, game manager, save manager last.
class SaveManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = tmp_.path() / "nested" / "data";  // not there yet: creation makes it
    // Comes after data_ is set, because Configure passes the path on to the world.
    Configure(world_);
    engine::Prefs::Shared().OpenInMemory();
  }
  // The device and data folder of one run of the game.
  void Configure(engine::World& world) const {
    world.application().SetPersistentDataPath(data_);
    world.application().SetSystemLanguage(engine::SystemLanguage::Swedish);
  }

  fs::path SavePath() const { return data_ / kSaveName; }
  fs::path OldPath() const { return data_ / kOldSaveName; }
  void WriteCurrent(const SaveData& s) {
    // SetUp leaves the folder missing on purpose, so a test that places a file has to make it
    // first.
    fs::create_directories(data_);
    DataSerializer().Save(SavePath(), s);
  }
  // Takes raw bytes instead of a record, so that contents no serializer would write can be placed
  // as well.
  void WriteOld(std::string_view bytes) {
    fs::create_directories(data_);
    test::WriteBytes(OldPath(), bytes);
  }

  // Builds the first scene; `beforeCreation` sees the save manager with its
  // fields set, before its creation step runs (as an authored subscriber would).
  SaveManager* StartUp(std::function<void(SaveManager&)> beforeCreation = {}) {
    return StartUpIn(world_, std::move(beforeCreation));
  }
  // The same in another world: each world is one run of the game.
  SaveManager* StartUpIn(engine::World& world, std::function<void(SaveManager&)> beforeCreation = {}) const {
    // world_ was configured by SetUp or UseFolder. Another world gets its path and language here,
    // so data_ must already point to the folder of the case.
    if (&world != &world_) Configure(world);
    // The callback is captured by value, so the registered builder does not depend on this
    // function's parameter staying alive.
    world.RegisterScene("MainMenu", [beforeCreation](engine::World& w) {
      w.CreateObject("LocalizationManager")->AddComponent<LocalizationManager>([](LocalizationManager& m) {
        m.localesTranslations = {Table("fr"), Table("de"), Table("se"), Table("en")};
        m.defaultTrans = Table("en");
      });
      w.CreateObject("GameManager")->AddComponent<GameManager>();
      // Created last because its creation already runs the chain, which needs the translation
      // tables and the game manager. The chain is set before the callback, so the callback gets a
      // manager that is ready to start.
      w.CreateObject("SaveManager")->AddComponent<SaveManager>([&](SaveManager& m) {
        m.startUp = kelvash::game::StartUpChain();
        if (beforeCreation) beforeCreation(m);
      });
    });
    world.LoadSceneNow("MainMenu");
    // The scene has made the manager by now. Without one, Instance() would create it on demand, as
    // the last test shows.
    return SaveManager::Instance();
  }
  // A fresh data folder for one case of a table.
  void UseFolder(const fs::path& folder) {
    data_ = folder;
    // StartUpIn does not configure world_, so the changed path has to be passed on here.
    Configure(world_);
  }

  // Declared first and therefore destroyed last: the folder outlives the world whose managers use
  // it.
  test::TempDir tmp_;
  fs::path data_;
  engine::World world_;
  engine::LogCapture log_;
};

// The fresh record is written before the start-up chain picks a locale. That is why the disk has
// no locale and no progress, while the record in memory already holds "se" at level 1.
TEST_F(SaveManagerTest, FirstStartWritesAFreshRecordAndTheChosenLocaleStaysInMemory) {
  auto* manager = StartUp();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->GetSavePath(false), data_ / kSaveName);
  EXPECT_EQ(manager->GetSavePath(true), data_ / kOldSaveName);

  ASSERT_TRUE(fs::is_regular_file(SavePath())) << "the data folder is made and the fresh record written";
  auto onDisk = ReadSaveFile(SavePath());
  EXPECT_EQ(onDisk->coins, 100);
  EXPECT_FALSE(onDisk->currentLocale.has_value());
  EXPECT_TRUE(onDisk->gameDatas->empty());

  const auto& save = manager->save();
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(manager->GetSavedData(), save);
  EXPECT_EQ(save->currentLocale, "se");
  ASSERT_EQ(save->gameDatas->size(), 1u);
  EXPECT_EQ(save->gameDatas->front()->locale, "se");
  EXPECT_EQ(save->gameDatas->front()->level, 1);
  // Comparing the whole listing also rules out temporary files and copies set aside.
  EXPECT_EQ(test::ListNames(data_), std::vector<std::string>{kSaveName});

  ASSERT_TRUE(manager->SaveGame(false));
  EXPECT_EQ(ReadSaveFile(SavePath())->currentLocale, "se") << "the locale reaches the disk with the next save";
}

TEST_F(SaveManagerTest, AnExistingSaveIsLoadedAsStoredAndNotRewritten) {
  WriteCurrent(*GermanSave());
  // A time 400 days back exposes a rewrite even if it produced the same bytes, which the byte
  // comparison alone would miss.
  const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(SavePath(), stamp);
  const auto bytes = test::ReadBytes(SavePath());

  auto* manager = StartUp();
  const auto& save = manager->save();
  EXPECT_EQ(save->currentLocale, "de");
  EXPECT_EQ(save->coins, 350);
  ASSERT_EQ(save->gameDatas->size(), 1u);
  EXPECT_EQ(save->getGameData()->level, 4);
  EXPECT_EQ(*save->getGameData()->wordsFound, std::vector<kelvash::serialization::Text>{"HAUS"});

  EXPECT_EQ(test::ReadBytes(SavePath()), bytes);
  EXPECT_EQ(fs::last_write_time(SavePath()), stamp);
  EXPECT_EQ(test::ListNames(data_), std::vector<std::string>{kSaveName}) << "no temporary file left either";
}

// Values no play can reach (a hand-edited or damaged file, an old save)
// read as the nearest playable ones, each with an error line.
struct RangeCase {
  const char* name;
  bool oldFormat;  // stored in the previous format's file, migrated at start
  int coins, level;
  int coinsRead, levelRead;
  // The exact error lines in their order, coins before level. An empty list means that no error
  // may be logged at all.
  std::vector<std::string> errors;
};
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class LoadedRange : public SaveManagerTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(LoadedRange, LevelsBelowOneReadAsOneAndCoinsBelowZeroAsZero) {
  const auto& c = GetParam();
  if (c.oldFormat) {
    // The old save has no current file beside it, so the stored values arrive through migration
    // and must pass the same range check: coins -40 become 0 and level 0 becomes 1.
    WriteOld(OldSaveFile(*OldSave(c.coins, {{"de", c.level}})));
  } else {
    auto saved = GermanSave();
    saved->coins = c.coins;
    saved->getGameData()->level = c.level;
    WriteCurrent(*saved);
  }
  auto* manager = StartUp();
  const auto& save = manager->save();
  EXPECT_EQ(save->coins, c.coinsRead);
  EXPECT_EQ(save->currentLocale, "de");
  EXPECT_EQ(save->getGameData()->level, c.levelRead);
  EXPECT_EQ(log_.Texts(LogLevel::Error), c.errors);
}

// Coins 0 and level 1 are the lowest values that pass without an error. There is no upper limit in
// these cases: the largest int stays as it is. Coins and level are corrected independently, so
// both at the lowest int give two lines.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadedRange,
    ::testing::Values(
        RangeCase{"InRange", false, 0, 1, 0, 1, {}},
        RangeCase{"LevelZero", false, 350, 0, 350, 1, {"Saved level 0 of locale \"de\" is below 1: read as level 1"}},
        RangeCase{"LevelMinusSeven", false, 350, -7, 350, 1,
                  {"Saved level -7 of locale \"de\" is below 1: read as level 1"}},
        RangeCase{"NegativeCoins", false, -5, 4, 0, 4, {"Saved coins -5 are below 0: read as 0"}},
        RangeCase{"TheLowestInt", false, std::numeric_limits<int>::min(), std::numeric_limits<int>::min(), 0, 1,
                  {"Saved coins -2147483648 are below 0: read as 0",
                   "Saved level -2147483648 of locale \"de\" is below 1: read as level 1"}},
        RangeCase{"TheLargestCoinsStay", false, std::numeric_limits<int>::max(), 4, std::numeric_limits<int>::max(),
                  4, {}},
        RangeCase{"AnOldSave", true, -40, 0, 0, 1,
                  {"Saved coins -40 are below 0: read as 0",
                   "Saved level 0 of locale \"de\" is below 1: read as level 1"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveManagerTest, MigrationTakesTheOldCoinsFirstLocaleAndLevelAndSavesWithTheEvent) {
  // The lines starting with "====>" are written only in development mode, and this test looks for
  // them at its end.
  world_.application().SetDevelopment(true);
  // A current save is present but holds no progress, so the old values may replace it.
  WriteCurrent(*FirstStartSave("de"));
  const OldSaveData old = *OldSave(777, {{"fr", 12}, {"en", 3}});
  WriteOld(OldSaveFile(old));

  std::vector<std::shared_ptr<SaveData>> saved;
  auto* manager = StartUp([&](SaveManager& m) {
    // Subscribed before creation because the migration saves during it; a subscriber added after
    // StartUp returned would miss the event.
    m.OnGameSaved.Add(&saved, "record", [&](std::shared_ptr<SaveData> s) { saved.push_back(s); });
  });
  const auto& save = manager->save();

  EXPECT_FALSE(fs::exists(OldPath())) << "the old file is gone";
  ASSERT_EQ(saved.size(), 1u) << "saved once, with the event";
  EXPECT_EQ(saved.front(), save);

  EXPECT_EQ(save->coins, 777);
  EXPECT_EQ(save->currentLocale, "fr");
  EXPECT_EQ(save->getGameData()->level, 12);
  // The old save's "fr" matches no entry, so a record is appended to the German one: 1 + 1 = 2.
  // The old "en" entry at level 3 appears nowhere.
  EXPECT_EQ(save->gameDatas->size(), 2u) << "the German record stays; only the first old entry is carried over";

  auto onDisk = ReadSaveFile(SavePath());
  EXPECT_EQ(onDisk->coins, 777);
  EXPECT_EQ(onDisk->currentLocale, "fr");
  EXPECT_EQ(onDisk->getGameData()->level, 12);

  EXPECT_TRUE(log_.Contains(LogLevel::Info, "====> Old Save detected" + kelvash::serialization::ToJsonText(old)));
  EXPECT_TRUE(log_.Contains(LogLevel::Info, "====> " + kelvash::serialization::ToJsonText(*onDisk)))
      << "the record is logged after the migration, before the locale is settled";
}

TEST_F(SaveManagerTest, AnOldSaveWithoutLocalesMigratesOnlyItsCoins) {
  WriteCurrent(*FirstStartSave("de"));
  WriteOld(OldSaveFile(*OldSave(5, {})));

  const auto& save = StartUp()->save();
  // The old amount replaces the current 100 even though it is lower: coins are neither added up
  // nor compared. With no old entry, the locale and level of the current record stay.
  EXPECT_EQ(save->coins, 5);
  EXPECT_EQ(save->currentLocale, "de");
  EXPECT_EQ(save->getGameData()->level, 1);
  EXPECT_FALSE(fs::exists(OldPath()));
  EXPECT_EQ(ReadSaveFile(SavePath())->coins, 5);
}

// An old file still there at a later start (it could not be read before, or
// its deletion failed) migrates only onto a record without progress of its own.
struct LateOldFile {
  const char* name;
  // Written as the current file before the start. Whether it holds progress decides what becomes
  // of the old file.
  std::shared_ptr<SaveData> current;
  int expectedCoins;
  std::string expectedLocale;
  int expectedLevel;
  const char* oldFileBecomes;  // "gone" or "superseded"
};

TEST_F(SaveManagerTest, ALateOldFileNeverOverwritesProgressMadeSince) {
  auto played = std::make_shared<SaveData>();
  played->currentLocale = "de";
  played->coins = 2000;
  auto de = std::make_shared<GameplaySaveData>(std::string("de"));
  de->level = 30;
  played->gameDatas->push_back(de);
  auto claimedOnly = FirstStartSave("de");
  claimedOnly->dailyRewardsData->rewards->push_back(
      std::make_shared<kelvash::serialization::DailyRewardSaveData>(std::string("2024-03-10"), true));
  auto migratedBefore = FirstStartSave("fr");  // the migration saved, the deletion did not happen
  migratedBefore->coins = 420;
  migratedBefore->getGameData()->level = 7;

  // The old file holds 420 coins and "fr" at level 7 throughout. Against 2000 coins at level 30 it
  // loses and is set aside. The claimed day protects a record that is otherwise untouched. A
  // record that already equals the migrated result does not count as separate progress, so the
  // leftover file is simply removed.
  const std::vector<LateOldFile> cases = {
      {"played on since: kept, the old file set aside", played, 2000, "de", 30, "superseded"},
      {"a claimed calendar day is progress too", claimedOnly, 100, "de", 1, "superseded"},
      {"still as the first start left it: migrated", std::make_shared<SaveData>(), 420, "fr", 7, "gone"},
      {"first start record with its locale: migrated", FirstStartSave("de"), 420, "fr", 7, "gone"},
      {"already migrated: the old file goes", migratedBefore, 420, "fr", 7, "gone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir tmp;
    UseFolder(tmp.path());
    WriteCurrent(*c.current);
    const auto oldBytes = OldSaveFile(*OldSave(420, {{"fr", 7}}));
    WriteOld(oldBytes);
    log_.Clear();

    // Declared after the temporary folder, so it is destroyed before that folder goes. A world for
    // each case makes each one a separate run.
    engine::World world;
    const auto& save = StartUpIn(world)->save();
    EXPECT_EQ(save->coins, c.expectedCoins);
    EXPECT_EQ(save->currentLocale, c.expectedLocale);
    EXPECT_EQ(save->getGameData()->level, c.expectedLevel);
    EXPECT_FALSE(fs::exists(OldPath()));
    const auto aside = NamesStartingWith(data_, std::string(kOldSaveName) + ".superseded-");
    if (std::string(c.oldFileBecomes) == "superseded") {
      ASSERT_EQ(aside.size(), 1u);
      EXPECT_EQ(test::ReadBytes(data_ / aside.front()), oldBytes) << "kept whole";
      EXPECT_TRUE(log_.Contains(LogLevel::Error, "Old save file \"" + OldPath().string() +
                                                     "\" is not migrated: the current save has progress of its own; "
                                                     "kept as \"" + (data_ / aside.front()).string() + "\""));
      // Coins in memory could be right while the file had been overwritten, so the disk is checked
      // separately.
      EXPECT_EQ(ReadSaveFile(SavePath())->coins, c.current->coins) << "the current file is untouched";
    } else {
      EXPECT_TRUE(aside.empty());
      EXPECT_TRUE(log_.Texts(LogLevel::Error).empty());
      EXPECT_EQ(ReadSaveFile(SavePath())->coins, 420);
    }
  }
}

TEST_F(SaveManagerTest, TheRecordIsLoggedOnlyInsideTheAuthoringEnvironment) {
  WriteCurrent(*GermanSave());
  StartUp();
  // Development mode stays off here. The call returns 0 exactly when a line begins with the
  // marker.
  for (const auto& line : log_.Texts(LogLevel::Info)) EXPECT_NE(line.rfind("====> ", 0), 0u) << line;
}

// An old save is nested: a message holding Base64 holding JSON. The cases break one layer each,
// from the inside or the outside, and the layer that fails decides what happens to the file.
struct BadOldFile {
  const char* name;
  std::string bytes;
  bool keptInPlace;  // not a message at all: left for the next start
};

TEST_F(SaveManagerTest, AnUndecodableOldFileDoesNotStopStartUpAndIsNotLost) {
  const std::vector<BadOldFile> cases = {
      {"not Base64", kelvash::serialization::nrbf::EncodeStringMessage("%%% not base64 %%%"), false},
      {"not JSON", kelvash::serialization::nrbf::EncodeStringMessage(kelvash::serialization::Base64Encode("{coins:")),
       false},
      {"not a message", "plain text, no header", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir tmp;
    data_ = tmp.path();
    WriteCurrent(*GermanSave());
    const auto currentBytes = test::ReadBytes(SavePath());
    WriteOld(c.bytes);

    engine::World world;  // a fresh start each time
    Configure(world);
    // Both counters are hooked up before creation, since the two events can fire only during it in
    // this test.
    int savedEvents = 0;
    int loadedEvents = 0;
    world.RegisterScene("MainMenu", [&](engine::World& w) {
      w.CreateObject("LocalizationManager")->AddComponent<LocalizationManager>([](LocalizationManager& m) {
        m.localesTranslations = {Table("de")};
        m.defaultTrans = Table("en");
      });
      w.CreateObject("GameManager")->AddComponent<GameManager>();
      w.CreateObject("SaveManager")->AddComponent<SaveManager>([&](SaveManager& m) {
        m.startUp = kelvash::game::StartUpChain();
        m.OnGameSaved.Add(&savedEvents, "count", [&](auto) { ++savedEvents; });
        m.OnSaveLoaded.Add(&loadedEvents, "count", [&](auto) { ++loadedEvents; });
      });
    });
    world.LoadSceneNow("MainMenu");

    auto* manager = SaveManager::Instance();
    EXPECT_EQ(loadedEvents, 1) << "start-up went on";
    // Nothing could be migrated, so nothing is saved: the current file keeps its bytes and the
    // German record is used.
    EXPECT_EQ(savedEvents, 0);
    EXPECT_EQ(manager->save()->coins, 350);
    EXPECT_EQ(manager->save()->currentLocale, "de");
    EXPECT_EQ(test::ReadBytes(SavePath()), currentBytes);
    // Bytes that are no message stay under the old name and are tried again at the next start. A
    // readable message with bad contents is moved aside whole, so later starts do not meet it
    // again.
    if (c.keptInPlace) {
      EXPECT_EQ(test::ReadBytes(OldPath()), c.bytes);
    } else {
      EXPECT_FALSE(fs::exists(OldPath()));
      auto aside = NamesStartingWith(data_, std::string(kOldSaveName) + ".unreadable-");
      ASSERT_EQ(aside.size(), 1u);
      EXPECT_EQ(test::ReadBytes(data_ / aside.front()), c.bytes);
    }
  }
}

TEST_F(SaveManagerTest, ATruncatedSaveGivesAFreshRecordAndIsKeptAside) {
  WriteCurrent(*GermanSave());
  auto bytes = test::ReadBytes(SavePath());
  // The remaining half begins like a valid save and only lacks its end. These shortened bytes, not
  // the full ones, are what the copy set aside must match.
  bytes.resize(bytes.size() / 2);
  test::WriteBytes(SavePath(), bytes);

  auto* manager = StartUp();
  const auto& save = manager->save();
  EXPECT_EQ(save->coins, 100);
  EXPECT_EQ(save->currentLocale, "se") << "a fresh record takes the device's locale";
  ASSERT_EQ(save->gameDatas->size(), 1u);

  auto aside = NamesStartingWith(data_, std::string(kSaveName) + ".unreadable-");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(test::ReadBytes(data_ / aside.front()), bytes);

  ASSERT_TRUE(manager->SaveGame(false));
  EXPECT_EQ(ReadSaveFile(SavePath())->currentLocale, "se");
  EXPECT_EQ(test::ReadBytes(data_ / aside.front()), bytes) << "the next save does not touch the damaged copy";
}

TEST_F(SaveManagerTest, ASaveAfterALongerOneReadsBackAsTheNewerRecord) {
  auto* manager = StartUp();
  auto& save = *manager->save();
  auto progress = save.getGameData();
  // The pointer leads to the record inside the save, so the words go straight into what SaveGame
  // writes.
  for (int i = 0; i < 500; ++i) progress->wordsFound->push_back("WORD" + std::to_string(i));
  ASSERT_TRUE(manager->SaveGame(false));
  const auto longSize = fs::file_size(SavePath());

  progress->wordsFound->clear();
  save.coins = 42;
  ASSERT_TRUE(manager->SaveGame(false));
  // Had the short record been written over the long one without dropping the rest, the file would
  // keep its old size and stale bytes would follow the new end.
  EXPECT_LT(fs::file_size(SavePath()), longSize);
  auto back = ReadSaveFile(SavePath());
  EXPECT_EQ(back->coins, 42);
  EXPECT_TRUE(back->getGameData()->wordsFound->empty());
}

TEST_F(SaveManagerTest, SaveGameCallsTheSubscribersInOrderOnlyWhenAsked) {
  auto* manager = StartUp();
  std::vector<std::string> calls;
  std::shared_ptr<SaveData> seen;
  // Starts at a value no save holds, so a subscriber that was not called cannot look like a
  // correct read.
  int coinsOnDiskWhenTold = -1;
  manager->OnGameSaved.Add(&calls, "first", [&](std::shared_ptr<SaveData> s) {
    calls.push_back("first");
    seen = s;
    coinsOnDiskWhenTold = ReadSaveFile(SavePath())->coins;
  });
  manager->OnGameSaved.Add(&seen, "second", [&](std::shared_ptr<SaveData>) { calls.push_back("second"); });

  manager->save()->coins = 123;
  ASSERT_TRUE(manager->SaveGame(false));
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(ReadSaveFile(SavePath())->coins, 123) << "written all the same";

  // A different amount from the save before, so the 124 read inside the callback can only come
  // from this write.
  manager->save()->coins = 124;
  ASSERT_TRUE(manager->SaveGame(true));
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(seen, manager->save()) << "the very record, not a copy";
  EXPECT_EQ(coinsOnDiskWhenTold, 124) << "the file is written before anyone is told";
}

TEST_F(SaveManagerTest, AFailingWriteIsReportedOnceKeepsThePreviousSaveAndTellsNobody) {
  auto* manager = StartUp();
  manager->save()->coins = 200;
  ASSERT_TRUE(manager->SaveGame(false));
  const auto before = test::ReadBytes(SavePath());
  int called = 0;
  manager->OnGameSaved.Add(&called, "count", [&](auto) { ++called; });

  // A failure at any of these steps, the rename included, must leave the earlier file in place.
  // Syncing the folder is not among them, because by then the new file already carries the final
  // name.
  for (auto step : {engine::AtomicWriteStep::Open, engine::AtomicWriteStep::Write, engine::AtomicWriteStep::SyncFile,
                    engine::AtomicWriteStep::Rename}) {
    SCOPED_TRACE(engine::AtomicWriteStepName(step));
    log_.Clear();
    manager->save()->coins = 999;
    {
      // Ends with the inner block, so the hook is gone before the next round and before the save
      // that has to work.
      AtomicWriteFailure failure(step);
      const auto saved = manager->SaveGame(true);
      EXPECT_FALSE(saved.ok());
      EXPECT_NE(saved.error().find(kSaveName), std::string::npos) << saved.error();
      EXPECT_NE(saved.error().find(std::make_error_code(std::errc::no_space_on_device).message()), std::string::npos)
          << saved.error();
    }
    EXPECT_EQ(called, 0);
    const auto errors = log_.Texts(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u) << "the failure is logged once";
    EXPECT_NE(errors[0].find(kSaveName), std::string::npos) << errors[0];
    // Counts lines of all levels: the error is the only one, so neither the manager nor the layers
    // under it report the failure a second time.
    EXPECT_EQ(log_.Lines().size(), 1u) << "and nothing else is";
    EXPECT_EQ(test::ReadBytes(SavePath()), before);
    EXPECT_EQ(test::ListNames(data_), std::vector<std::string>{kSaveName});
  }
  // Coins are still 999 in memory after four failed saves. A failure does not roll the record
  // back, so this save writes the amount the earlier ones could not.
  ASSERT_TRUE(manager->SaveGame(true));
  EXPECT_EQ(called, 1) << "the next save that works tells the subscribers";
  EXPECT_EQ(ReadSaveFile(SavePath())->coins, 999);
}

// The first start after an upgrade (an old file, no current one) stopped at
// each step of the migrated record's save, by a kill or a full disk: the old
// progress is never lost, and the next start ends the migration.
struct StoppedUpgrade {
  // The step of the migrated record's write at which the run is stopped, before that step is
  // carried out or, for the folder sync, after the rename.
  engine::AtomicWriteStep step;
  bool killed;  // else the step fails as on a full disk and the game goes on
};

TEST_F(SaveManagerTest, AnUpgradeStartStoppedAnywhereLosesNothing) {
  using engine::AtomicWriteStep;
  // Six steps, each stopped in two ways, give twelve cases.
  std::vector<StoppedUpgrade> cases;
  for (auto step : {AtomicWriteStep::Open, AtomicWriteStep::Write, AtomicWriteStep::SyncFile, AtomicWriteStep::Close,
                    AtomicWriteStep::Rename, AtomicWriteStep::SyncFolder})
    for (bool killed : {true, false}) cases.push_back({step, killed});
  const auto oldBytes = OldSaveFile(*OldSave(640, {{"fr", 17}}));

  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(engine::AtomicWriteStepName(c.step)) + (c.killed ? ", killed" : ", disk full"));
    test::TempDir tmp;
    UseFolder(tmp.path());
    WriteOld(oldBytes);
    // Only when the folder sync is reached has the rename happened, so only then may a current
    // file exist. The old file must still be there in both situations, as the save has not
    // reported success yet.
    const bool renamed = c.step == AtomicWriteStep::SyncFolder;

    if (c.killed) {
      // A child process stands in for the killed game. _exit skips destructors, so its temporary
      // file stays behind as after a real kill, and the child does not delete the folder the
      // parent still uses.
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // Set in the child only, so the parent's later start runs without it. Exit code 0 means
        // the step was reached; the 1 further down means the start finished without getting there.
        engine::atomic_file_testing::SetHook([&](AtomicWriteStep at, const fs::path&) {
          if (at == c.step) _exit(0);
          return std::error_code{};
        });
        engine::World world;
        StartUpIn(world);
        _exit(1);  // the migration saved nothing
      }
      int status = 0;
      waitpid(child, &status, 0);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    } else {
      // Lasts until the end of this branch, as does the world. The next start below therefore
      // meets a working disk.
      AtomicWriteFailure failure(c.step);
      engine::World world;
      int loaded = 0;
      auto* manager = StartUpIn(world, [&](SaveManager& m) { m.OnSaveLoaded.Add(&loaded, "n", [&](auto) { ++loaded; }); });
      EXPECT_EQ(loaded, 1) << "start-up went on";
      // A migration that could not be saved still counts for this run: the player goes on with 640
      // coins, and the old file keeps them for the next start.
      EXPECT_EQ(manager->save()->coins, 640) << "with the migrated values in memory";
      EXPECT_FALSE(log_.Texts(LogLevel::Error).empty());
    }
    ASSERT_TRUE(fs::exists(OldPath())) << "the old file stays until the migrated record is on disk";
    EXPECT_EQ(test::ReadBytes(OldPath()), oldBytes);
    if (renamed) {
      EXPECT_EQ(ReadSaveFile(SavePath())->coins, 640);
    } else {
      EXPECT_FALSE(fs::exists(SavePath())) << "no fresh record was written before the migrated one";
    }

    // After a stop at the folder sync, this start finds both files. The current one already equals
    // the migrated result, so the old one is deleted and not set aside as superseded. In the other
    // cases it migrates from the beginning.
    engine::World next;
    const auto& save = StartUpIn(next)->save();
    EXPECT_EQ(save->coins, 640);
    EXPECT_EQ(save->currentLocale, "fr");
    EXPECT_EQ(save->getGameData()->level, 17);
    EXPECT_FALSE(fs::exists(OldPath()));
    EXPECT_EQ(ReadSaveFile(SavePath())->coins, 640);
    EXPECT_EQ(test::ListNames(data_), std::vector<std::string>{kSaveName})
        << "nothing set aside, no temporary file of the killed save left";
  }
}

TEST_F(SaveManagerTest, StartUpRemovesWhatInterruptedSavesAndOldFailuresLeft) {
  WriteCurrent(*GermanSave());
  // Writers killed before their rename leave temporary files behind.
  for (int i = 0; i < 3; ++i) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      engine::atomic_file_testing::SetHook([](engine::AtomicWriteStep step, const fs::path&) {
        // Stops with the temporary file written but not yet renamed, so the German save stays the
        // current one.
        if (step == engine::AtomicWriteStep::Rename) _exit(0);
        return std::error_code{};
      });
      DataSerializer().Save(SavePath(), SaveData{});
      _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
  }
  // Three are still there after three saves: saving does not clear what other writers left, so the
  // removal below is the work of start-up.
  ASSERT_EQ(NamesStartingWith(data_, std::string(kSaveName) + ".tmp-").size(), 3u);
  // Copies set aside by earlier starts: 12 of the save, 11 of the old file, 2 superseded old files.
  auto pile = [&](const std::string& prefix, int count) {
    // The day is padded to two digits, so the order of names is also the order of age.
    for (int day = 1; day <= count; ++day) {
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "202401%02d-120000", day);
      test::WriteBytes(data_ / (prefix + stamp), "copy");
    }
  };
  pile(std::string(kSaveName) + ".unreadable-", 12);
  pile(std::string(kOldSaveName) + ".unreadable-", 11);
  pile(std::string(kOldSaveName) + ".superseded-", 2);

  EXPECT_EQ(StartUp()->save()->coins, 350);
  EXPECT_TRUE(NamesStartingWith(data_, std::string(kSaveName) + ".tmp-").empty());
  EXPECT_TRUE(log_.Contains(LogLevel::Info, "Removed 3 temporary file(s) of interrupted saves"));
  const auto kept = NamesStartingWith(data_, std::string(kSaveName) + ".unreadable-");
  // At most ten copies are kept of each kind, counted separately. Of the 12, days 01 and 02 go and
  // 03 becomes the first; of the 11 one goes; the 2 superseded files stay.
  ASSERT_EQ(kept.size(), 10u);
  EXPECT_EQ(kept.front(), std::string(kSaveName) + ".unreadable-20240103-120000") << "the oldest two went";
  EXPECT_EQ(NamesStartingWith(data_, std::string(kOldSaveName) + ".unreadable-").size(), 10u);
  EXPECT_EQ(NamesStartingWith(data_, std::string(kOldSaveName) + ".superseded-").size(), 2u);
}

TEST_F(SaveManagerTest, ADataFolderThatIsAPlainFileIsReportedAsSuch) {
  fs::create_directories(data_.parent_path());
  // The path itself is taken by a file, so the folder can neither be made nor listed. The file's
  // bytes must still be the same at the end.
  test::WriteBytes(data_, "not a folder");
  int loaded = 0;
  auto* manager = StartUp([&](SaveManager& m) { m.OnSaveLoaded.Add(&loaded, "n", [&](auto) { ++loaded; }); });
  EXPECT_EQ(loaded, 1) << "the game runs on a fresh record";
  EXPECT_EQ(manager->save()->coins, 100);
  EXPECT_TRUE(log_.Contains(LogLevel::Error,
                            "The data folder \"" + data_.string() + "\" is a file, not a folder: nothing can be saved"));
  // The one clear message must not be followed by errors from clean-up steps that fail for the
  // same reason.
  for (const auto& line : log_.Texts(LogLevel::Error)) {
    EXPECT_EQ(line.find("kept copies"), std::string::npos) << line;
    EXPECT_EQ(line.find("aside"), std::string::npos) << line;
  }
  EXPECT_EQ(test::ReadBytes(data_), "not a folder");
  // Drops the start-up messages, so that the count below covers only the failed SaveGame.
  log_.Clear();
  EXPECT_FALSE(manager->SaveGame(false).ok());
  EXPECT_EQ(log_.Texts(LogLevel::Error).size(), 1u) << "each failed save is logged once";
  EXPECT_EQ(test::ReadBytes(data_), "not a folder");
}

TEST_F(SaveManagerTest, StartUpRunsLocalizationThenTheGameManagerThenOnSaveLoaded) {
  // The state is copied while the event is being raised. Checked after StartUp returned, it would
  // look the same whatever the order had been.
  struct Seen {
    bool localeChosen = false;
    int gameManagerInits = -1;
    std::string packLocale;
    std::shared_ptr<SaveData> record;
    std::string recordLocale;
  };
  std::vector<Seen> loaded;
  auto* manager = StartUp([&](SaveManager& m) {
    m.OnSaveLoaded.Add(&loaded, "seen", [&](std::shared_ptr<SaveData> s) {
      Seen seen;
      seen.localeChosen = LocalizationManager::Instance()->currentTrans != nullptr;
      seen.gameManagerInits = GameManager::Instance()->initCalls;
      seen.packLocale = GameManager::Instance()->packLocale;
      seen.record = s;
      seen.recordLocale = s->currentLocale.value_or("");
      loaded.push_back(seen);
    });
  });

  ASSERT_EQ(loaded.size(), 1u) << "raised once, inside the save manager's creation";
  EXPECT_TRUE(loaded[0].localeChosen);
  EXPECT_EQ(loaded[0].gameManagerInits, 1);
  EXPECT_EQ(loaded[0].packLocale, "se") << "the game manager ran after the locale was fixed";
  EXPECT_EQ(loaded[0].recordLocale, "se");
  EXPECT_EQ(loaded[0].record, manager->save());
  EXPECT_EQ(GameManager::Instance()->_saveData, manager->save());
  EXPECT_FALSE(log_.Contains(LogLevel::Error, "Translation manager not initialized."));

  // Later frames must neither raise the event again nor run the game manager's Init a second time.
  world_.RunFrames(3);
  EXPECT_EQ(loaded.size(), 1u);
  EXPECT_EQ(GameManager::Instance()->initCalls, 1);
}

TEST_F(SaveManagerTest, TheCoreServicesSurviveASceneChangeWithTheSameRecord) {
  auto* manager = StartUp();
  auto record = manager->save();
  auto* localization = LocalizationManager::Instance();
  auto* game = GameManager::Instance();
  // The new scene is empty, so managers found after the change can only be those kept from before.
  world_.RegisterScene("Game", [](engine::World&) {});
  world_.LoadSceneNow("Game");

  EXPECT_EQ(SaveManager::Instance(), manager);
  EXPECT_EQ(SaveManager::Instance()->save(), record);
  EXPECT_EQ(LocalizationManager::Instance(), localization);
  EXPECT_EQ(GameManager::Instance(), game);
  EXPECT_EQ(manager->gameObject()->scene(), &world_.persistentScene());
  // A count of one rules out a second manager made on demand by the Instance() calls above.
  EXPECT_EQ(world_.FindObjectsOfType<SaveManager>().size(), 1u);
}

TEST_F(SaveManagerTest, AManagerCreatedOnDemandMakesTheDataFolderAndSaves) {
  // No authored scene: Instance() creates all three managers on the way.
  auto* manager = SaveManager::Instance();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->gameObject()->name(), "(singleton) kelvash.serialization.SaveManager");
  EXPECT_TRUE(fs::is_regular_file(SavePath()));
  // The missing tables do not stop the chain: the game manager still runs once, and the record
  // goes on without a locale or progress entry.
  EXPECT_EQ(GameManager::Instance()->initCalls, 1);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "LocalizationManager has no translation table to choose from"));
  EXPECT_TRUE(manager->save()->gameDatas->empty()) << "no table, no locale given to the record";
}

}  // namespace
