#pragma once
// The player's whole saved state. Plain public-field records: callers change
// the one record in place and then ask the save manager to save. Nested records
// and lists are shared (never copied), so the play state can hold the very
// lists of the current progress record.
//
// Each record is followed by its table of fields (RecordInfo): key and member,
// in declaration order. The binary reader and writer and the JSON form all
// walk these tables, so a new field is a member plus one row of its table.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "kelvash/serialization/text.h"

namespace kelvash::serialization {

template <class T>
using SharedList = std::shared_ptr<std::vector<T>>;
using TextList = SharedList<Text>;

template <class T>
SharedList<T> NewList() {
  return std::make_shared<std::vector<T>>();
}

// One field of record R: its key in both serialised forms and its member.
template <class R, class M>
struct FieldInfo {
  using Type = M;
  std::string_view name;
  M R::*member;
};

template <class R, class M>
constexpr FieldInfo<R, M> Field(std::string_view name, M R::*member) {
  return {name, member};
}

// Specialised after each record: `fields` (a tuple of FieldInfo, in order),
// `binaryName` for the records of the binary save file, and `New()` where the
// record has no default constructor.
template <class R>
struct RecordInfo;

template <class R, class F>
constexpr void ForEachField(F&& f) {
  std::apply([&](const auto&... field) { (f(field), ...); }, RecordInfo<R>::fields);
}

template <class R>
constexpr size_t kFieldCount = std::tuple_size_v<std::decay_t<decltype(RecordInfo<R>::fields)>>;

// A record with the constructor's values.
template <class R>
std::shared_ptr<R> NewRecord() {
  if constexpr (requires { RecordInfo<R>::New(); }) {
    return RecordInfo<R>::New();
  } else {
    return std::make_shared<R>();
  }
}

// Progress in one locale; the lists describe the level numbered `level`.
class GameplaySaveData {
 public:
  explicit GameplaySaveData(Text locale);

  Text locale;
  int level = 1;
  TextList unlockedCells = NewList<Text>();
  TextList wordsFound = NewList<Text>();
  TextList unlockedHints = NewList<Text>();
};

template <>
struct RecordInfo<GameplaySaveData> {
  using R = GameplaySaveData;
  static constexpr std::string_view binaryName = "kelvash.serialization.GameplaySaveData";
  static constexpr auto fields = std::make_tuple(Field("locale", &R::locale), Field("level", &R::level),
                                                 Field("unlockedCells", &R::unlockedCells),
                                                 Field("wordsFound", &R::wordsFound),
                                                 Field("unlockedHints", &R::unlockedHints));
  static std::shared_ptr<R> New() { return std::make_shared<R>(std::nullopt); }
};

// One day of the daily reward calendar.
class DailyRewardSaveData {
 public:
  DailyRewardSaveData(Text date, bool claimed);

  Text date;  // "yyyy-MM-dd"
  bool claimed = false;
};

template <>
struct RecordInfo<DailyRewardSaveData> {
  using R = DailyRewardSaveData;
  static constexpr std::string_view binaryName = "kelvash.serialization.DailyRewardSaveData";
  static constexpr auto fields = std::make_tuple(Field("date", &R::date), Field("claimed", &R::claimed));
  static std::shared_ptr<R> New() { return std::make_shared<R>(std::nullopt, false); }
};

class DailyRewardsSaveData {
 public:
  static constexpr int kCalendarDays = 8;

  // Advances the calendar for today; true when there is a day to claim that
  // was just added, or the full calendar still has an unclaimed day.
  bool UpdateDailyData();
  bool DisplayClaimPanel() const;
  bool IsRewardClaimed(const Text& date) const;
  void AddClaimedDate(const Text& date);

  SharedList<std::shared_ptr<DailyRewardSaveData>> rewards = NewList<std::shared_ptr<DailyRewardSaveData>>();
};

template <>
struct RecordInfo<DailyRewardsSaveData> {
  using R = DailyRewardsSaveData;
  static constexpr std::string_view binaryName = "kelvash.serialization.DailyRewardsSaveData";
  static constexpr auto fields = std::make_tuple(Field("rewards", &R::rewards));
};

class AdsSaveData {
 public:
  static constexpr int kAdsPerDay = 10;

  // Today's allowance, refilled on the first call of a day.
  int GetAvailableAds();

  int availableAds = 0;
  Text date;  // day of the last refill
};

template <>
struct RecordInfo<AdsSaveData> {
  using R = AdsSaveData;
  static constexpr std::string_view binaryName = "kelvash.serialization.AdsSaveData";
  static constexpr auto fields = std::make_tuple(Field("availableAds", &R::availableAds), Field("date", &R::date));
};

class UserInfoSaveData {
 public:
  bool IsGiftAvailable() const;

  bool ads = true;
  bool facebookLiked = false;
  bool logged = false;
  Text lastGiftDate;
  Text userId;
  Text facebookId;
  Text email;
  bool emailVerified = false;
};

template <>
struct RecordInfo<UserInfoSaveData> {
  using R = UserInfoSaveData;
  static constexpr std::string_view binaryName = "kelvash.serialization.UserInfoSaveData";
  static constexpr auto fields =
      std::make_tuple(Field("ads", &R::ads), Field("facebookLiked", &R::facebookLiked), Field("logged", &R::logged),
                      Field("lastGiftDate", &R::lastGiftDate), Field("userId", &R::userId),
                      Field("facebookId", &R::facebookId), Field("email", &R::email),
                      Field("emailVerified", &R::emailVerified));
};

class RatingSaveData {
 public:
  bool interacted = false;
  bool enjoyed = false;
  bool rated = false;
};

template <>
struct RecordInfo<RatingSaveData> {
  using R = RatingSaveData;
  static constexpr std::string_view binaryName = "kelvash.serialization.RatingSaveData";
  static constexpr auto fields =
      std::make_tuple(Field("interacted", &R::interacted), Field("enjoyed", &R::enjoyed), Field("rated", &R::rated));
};

class SaveData {
 public:
  // The progress record of the current locale, appended when missing.
  std::shared_ptr<GameplaySaveData> getGameData();
  // Chooses `locale` and starts its progress afresh; other fields stay.
  void Init(const Text& locale);

  Text currentLocale;
  int coins = 100;
  SharedList<std::shared_ptr<GameplaySaveData>> gameDatas = NewList<std::shared_ptr<GameplaySaveData>>();
  std::shared_ptr<DailyRewardsSaveData> dailyRewardsData = std::make_shared<DailyRewardsSaveData>();
  std::shared_ptr<AdsSaveData> adsData = std::make_shared<AdsSaveData>();
  std::shared_ptr<UserInfoSaveData> userInfo = std::make_shared<UserInfoSaveData>();
  std::shared_ptr<RatingSaveData> rateData = std::make_shared<RatingSaveData>();
};

// `coins` plus `amount`, held within what the balance can count: a balance at
// the top stays there instead of wrapping round to a negative one.
int CoinsPlus(int coins, long long amount);
// Adds `amount` to the record's coins the same way.
void AddCoins(SaveData& save, int amount);

template <>
struct RecordInfo<SaveData> {
  using R = SaveData;
  static constexpr std::string_view binaryName = "kelvash.serialization.SaveData";
  static constexpr auto fields =
      std::make_tuple(Field("currentLocale", &R::currentLocale), Field("coins", &R::coins),
                      Field("gameDatas", &R::gameDatas), Field("dailyRewardsData", &R::dailyRewardsData),
                      Field("adsData", &R::adsData), Field("userInfo", &R::userInfo), Field("rateData", &R::rateData));
};

// The previous save format's records, read once to migrate an old save. They
// only travel in the JSON form.
class OldUnlockedByWordData {
 public:
  int wordIndex = 0;
  bool hintUnlocked = false;
  SharedList<int> unlockedIndexes = NewList<int>();
  SharedList<int> foundWords = NewList<int>();
};

template <>
struct RecordInfo<OldUnlockedByWordData> {
  using R = OldUnlockedByWordData;
  static constexpr auto fields =
      std::make_tuple(Field("wordIndex", &R::wordIndex), Field("hintUnlocked", &R::hintUnlocked),
                      Field("unlockedIndexes", &R::unlockedIndexes), Field("foundWords", &R::foundWords));
};

class OldLevelByLocalData {
 public:
  int level = 1;
  Text locale = std::string("en");
  SharedList<std::shared_ptr<OldUnlockedByWordData>> unlockedDatas =
      NewList<std::shared_ptr<OldUnlockedByWordData>>();
};

template <>
struct RecordInfo<OldLevelByLocalData> {
  using R = OldLevelByLocalData;
  static constexpr auto fields =
      std::make_tuple(Field("level", &R::level), Field("locale", &R::locale), Field("unlockedDatas", &R::unlockedDatas));
};

class OldGameSaveData {
 public:
  SharedList<std::shared_ptr<OldLevelByLocalData>> localeLevels = NewList<std::shared_ptr<OldLevelByLocalData>>();
  int coins = 100;
};

template <>
struct RecordInfo<OldGameSaveData> {
  using R = OldGameSaveData;
  static constexpr auto fields = std::make_tuple(Field("localeLevels", &R::localeLevels), Field("coins", &R::coins));
};

class OldSaveData {
 public:
  std::shared_ptr<OldGameSaveData> gameData = std::make_shared<OldGameSaveData>();
};

template <>
struct RecordInfo<OldSaveData> {
  static constexpr auto fields = std::make_tuple(Field("gameData", &OldSaveData::gameData));
};

}  // namespace kelvash::serialization
