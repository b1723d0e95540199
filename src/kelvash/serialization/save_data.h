#pragma once
// The player's whole saved state. Plain public-field records: callers change
// the one record in place and then ask the save manager to save. Nested records
// and lists are shared (never copied), so the play state can hold the very
// lists of the current progress record.
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvash::serialization {

using Text = std::optional<std::string>;
template <class T>
using SharedList = std::shared_ptr<std::vector<T>>;

template <class T>
SharedList<T> NewList() {
  return std::make_shared<std::vector<T>>();
}

// Progress in one locale; the lists describe the level numbered `level`.
class GameplaySaveData {
 public:
  explicit GameplaySaveData(Text locale);

  Text locale;
  int level = 1;
  SharedList<std::string> unlockedCells = NewList<std::string>();
  SharedList<std::string> wordsFound = NewList<std::string>();
  SharedList<std::string> unlockedHints = NewList<std::string>();
};

// One day of the daily reward calendar.
class DailyRewardSaveData {
 public:
  DailyRewardSaveData(Text date, bool claimed);

  Text date;  // "yyyy-MM-dd"
  bool claimed = false;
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

class AdsSaveData {
 public:
  static constexpr int kAdsPerDay = 10;

  // Today's allowance, refilled on the first call of a day.
  int GetAvailableAds();

  int availableAds = 0;
  Text date;  // day of the last refill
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

class RatingSaveData {
 public:
  bool interacted = false;
  bool enjoyed = false;
  bool rated = false;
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

// The previous save format's records, read once to migrate an old save.
class OldUnlockedByWordData {
 public:
  int wordIndex = 0;
  bool hintUnlocked = false;
  SharedList<int> unlockedIndexes = NewList<int>();
  SharedList<int> foundWords = NewList<int>();
};

class OldLevelByLocalData {
 public:
  int level = 1;
  Text locale = std::string("en");
  SharedList<std::shared_ptr<OldUnlockedByWordData>> unlockedDatas =
      NewList<std::shared_ptr<OldUnlockedByWordData>>();
};

class OldGameSaveData {
 public:
  SharedList<std::shared_ptr<OldLevelByLocalData>> localeLevels = NewList<std::shared_ptr<OldLevelByLocalData>>();
  int coins = 100;
};

class OldSaveData {
 public:
  std::shared_ptr<OldGameSaveData> gameData = std::make_shared<OldGameSaveData>();
};

}  // namespace kelvash::serialization
