#include "kelvash/serialization/save_json.h"

#include <cstdint>
#include <limits>

namespace kelvash::serialization {
namespace {

using ojson = nlohmann::ordered_json;
using json = nlohmann::json;

ojson TextJson(const Text& text) { return text ? ojson(*text) : ojson(nullptr); }

ojson StringsJson(const SharedList<std::string>& list) {
  ojson out = ojson::array();
  if (list) {
    for (const auto& s : *list) out.push_back(s);
  }
  return out;
}

ojson IntsJson(const SharedList<int>& list) {
  ojson out = ojson::array();
  if (list) {
    for (int v : *list) out.push_back(v);
  }
  return out;
}

template <class T, class F>
ojson RecordsJson(const SharedList<std::shared_ptr<T>>& list, F&& one) {
  ojson out = ojson::array();
  if (list) {
    for (const auto& r : *list) out.push_back(r ? one(*r) : ojson(nullptr));
  }
  return out;
}

ojson GameplayJson(const GameplaySaveData& g) {
  ojson o = ojson::object();
  o["locale"] = TextJson(g.locale);
  o["level"] = g.level;
  o["unlockedCells"] = StringsJson(g.unlockedCells);
  o["wordsFound"] = StringsJson(g.wordsFound);
  o["unlockedHints"] = StringsJson(g.unlockedHints);
  return o;
}

ojson DayJson(const DailyRewardSaveData& d) {
  ojson o = ojson::object();
  o["date"] = TextJson(d.date);
  o["claimed"] = d.claimed;
  return o;
}

ojson UnlockedJson(const OldUnlockedByWordData& u) {
  ojson o = ojson::object();
  o["wordIndex"] = u.wordIndex;
  o["hintUnlocked"] = u.hintUnlocked;
  o["unlockedIndexes"] = IntsJson(u.unlockedIndexes);
  o["foundWords"] = IntsJson(u.foundWords);
  return o;
}

ojson LevelJson(const OldLevelByLocalData& l) {
  ojson o = ojson::object();
  o["level"] = l.level;
  o["locale"] = TextJson(l.locale);
  o["unlockedDatas"] = RecordsJson(l.unlockedDatas, UnlockedJson);
  return o;
}

std::string Dump(const ojson& j, int indent) {
  // Replace rather than throw on a text that is not UTF-8: a save must always
  // be printable.
  return j.dump(indent, ' ', false, ojson::error_handler_t::replace);
}

// --- reading ---------------------------------------------------------------

[[noreturn]] void Fail(const std::string& where, const char* what) {
  throw SaveReadError("JSON " + where + ": " + what);
}

std::string Sub(const std::string& where, const char* key) { return where.empty() ? key : where + "." + key; }
std::string Index(const std::string& where, size_t i) { return where + "[" + std::to_string(i) + "]"; }

const json* Find(const json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

int IntValue(const json& v, const std::string& where) {
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
      Fail(where, "integer out of range");
    }
    return static_cast<int>(v.get<std::uint64_t>());
  }
  if (v.is_number_integer()) {
    const auto x = v.get<std::int64_t>();
    if (x < std::numeric_limits<int>::min() || x > std::numeric_limits<int>::max()) {
      Fail(where, "integer out of range");
    }
    return static_cast<int>(x);
  }
  Fail(where, "expected an integer");
}

void ReadInt(const json& obj, const char* key, int& out, const std::string& where) {
  if (const json* v = Find(obj, key)) out = IntValue(*v, Sub(where, key));
}

void ReadBool(const json& obj, const char* key, bool& out, const std::string& where) {
  if (const json* v = Find(obj, key)) {
    if (!v->is_boolean()) Fail(Sub(where, key), "expected true or false");
    out = v->get<bool>();
  }
}

void ReadText(const json& obj, const char* key, Text& out, const std::string& where) {
  if (const json* v = Find(obj, key)) {
    if (v->is_null()) {
      out.reset();
    } else if (v->is_string()) {
      out = v->get<std::string>();
    } else {
      Fail(Sub(where, key), "expected a string or null");
    }
  }
}

const json* FindArray(const json& obj, const char* key, const std::string& where) {
  const json* v = Find(obj, key);
  if (v && !v->is_array()) Fail(Sub(where, key), "expected an array");
  return v;
}

void ReadStrings(const json& obj, const char* key, SharedList<std::string>& out, const std::string& where) {
  const json* arr = FindArray(obj, key, where);
  if (!arr) return;
  auto list = NewList<std::string>();
  list->reserve(arr->size());
  for (size_t i = 0; i < arr->size(); ++i) {
    const json& e = (*arr)[i];
    if (!e.is_string()) Fail(Index(Sub(where, key), i), "expected a string");
    list->push_back(e.get<std::string>());
  }
  out = std::move(list);
}

void ReadInts(const json& obj, const char* key, SharedList<int>& out, const std::string& where) {
  const json* arr = FindArray(obj, key, where);
  if (!arr) return;
  auto list = NewList<int>();
  list->reserve(arr->size());
  for (size_t i = 0; i < arr->size(); ++i) list->push_back(IntValue((*arr)[i], Index(Sub(where, key), i)));
  out = std::move(list);
}

void RequireObject(const json& v, const std::string& where) {
  if (!v.is_object()) Fail(where.empty() ? std::string("root") : where, "expected an object");
}

// Reads a nested record: a fresh one with the constructor's values, then the
// keys present.
template <class T, class ReadFn>
void ReadRecord(const json& obj, const char* key, std::shared_ptr<T>& out, const std::string& where, ReadFn read) {
  if (const json* v = Find(obj, key)) {
    const std::string at = Sub(where, key);
    RequireObject(*v, at);
    auto record = std::make_shared<T>();
    read(*v, *record, at);
    out = std::move(record);
  }
}

template <class T, class MakeFn, class ReadFn>
void ReadRecords(const json& obj, const char* key, SharedList<std::shared_ptr<T>>& out, const std::string& where,
                 MakeFn make, ReadFn read) {
  const json* arr = FindArray(obj, key, where);
  if (!arr) return;
  auto list = NewList<std::shared_ptr<T>>();
  list->reserve(arr->size());
  for (size_t i = 0; i < arr->size(); ++i) {
    const std::string at = Index(Sub(where, key), i);
    RequireObject((*arr)[i], at);
    auto record = make();
    read((*arr)[i], *record, at);
    list->push_back(std::move(record));
  }
  out = std::move(list);
}

void ReadGameplay(const json& o, GameplaySaveData& g, const std::string& w) {
  ReadText(o, "locale", g.locale, w);
  ReadInt(o, "level", g.level, w);
  ReadStrings(o, "unlockedCells", g.unlockedCells, w);
  ReadStrings(o, "wordsFound", g.wordsFound, w);
  ReadStrings(o, "unlockedHints", g.unlockedHints, w);
}

void ReadDay(const json& o, DailyRewardSaveData& d, const std::string& w) {
  ReadText(o, "date", d.date, w);
  ReadBool(o, "claimed", d.claimed, w);
}

void ReadCalendar(const json& o, DailyRewardsSaveData& c, const std::string& w) {
  ReadRecords(o, "rewards", c.rewards, w, [] { return std::make_shared<DailyRewardSaveData>(std::nullopt, false); },
              ReadDay);
}

void ReadAds(const json& o, AdsSaveData& a, const std::string& w) {
  ReadInt(o, "availableAds", a.availableAds, w);
  ReadText(o, "date", a.date, w);
}

void ReadUser(const json& o, UserInfoSaveData& u, const std::string& w) {
  ReadBool(o, "ads", u.ads, w);
  ReadBool(o, "facebookLiked", u.facebookLiked, w);
  ReadBool(o, "logged", u.logged, w);
  ReadText(o, "lastGiftDate", u.lastGiftDate, w);
  ReadText(o, "userId", u.userId, w);
  ReadText(o, "facebookId", u.facebookId, w);
  ReadText(o, "email", u.email, w);
  ReadBool(o, "emailVerified", u.emailVerified, w);
}

void ReadRating(const json& o, RatingSaveData& r, const std::string& w) {
  ReadBool(o, "interacted", r.interacted, w);
  ReadBool(o, "enjoyed", r.enjoyed, w);
  ReadBool(o, "rated", r.rated, w);
}

void ReadUnlocked(const json& o, OldUnlockedByWordData& u, const std::string& w) {
  ReadInt(o, "wordIndex", u.wordIndex, w);
  ReadBool(o, "hintUnlocked", u.hintUnlocked, w);
  ReadInts(o, "unlockedIndexes", u.unlockedIndexes, w);
  ReadInts(o, "foundWords", u.foundWords, w);
}

void ReadLevel(const json& o, OldLevelByLocalData& l, const std::string& w) {
  ReadInt(o, "level", l.level, w);
  ReadText(o, "locale", l.locale, w);
  ReadRecords(o, "unlockedDatas", l.unlockedDatas, w, [] { return std::make_shared<OldUnlockedByWordData>(); },
              ReadUnlocked);
}

void ReadOldGame(const json& o, OldGameSaveData& g, const std::string& w) {
  ReadRecords(o, "localeLevels", g.localeLevels, w, [] { return std::make_shared<OldLevelByLocalData>(); },
              ReadLevel);
  ReadInt(o, "coins", g.coins, w);
}

}  // namespace

nlohmann::ordered_json ToJson(const SaveData& s) {
  ojson o = ojson::object();
  o["currentLocale"] = TextJson(s.currentLocale);
  o["coins"] = s.coins;
  o["gameDatas"] = RecordsJson(s.gameDatas, GameplayJson);

  ojson calendar = ojson::object();
  calendar["rewards"] = s.dailyRewardsData ? RecordsJson(s.dailyRewardsData->rewards, DayJson) : ojson::array();
  o["dailyRewardsData"] = std::move(calendar);

  const AdsSaveData ads = s.adsData ? *s.adsData : AdsSaveData{};
  ojson a = ojson::object();
  a["availableAds"] = ads.availableAds;
  a["date"] = TextJson(ads.date);
  o["adsData"] = std::move(a);

  const UserInfoSaveData user = s.userInfo ? *s.userInfo : UserInfoSaveData{};
  ojson u = ojson::object();
  u["ads"] = user.ads;
  u["facebookLiked"] = user.facebookLiked;
  u["logged"] = user.logged;
  u["lastGiftDate"] = TextJson(user.lastGiftDate);
  u["userId"] = TextJson(user.userId);
  u["facebookId"] = TextJson(user.facebookId);
  u["email"] = TextJson(user.email);
  u["emailVerified"] = user.emailVerified;
  o["userInfo"] = std::move(u);

  const RatingSaveData rate = s.rateData ? *s.rateData : RatingSaveData{};
  ojson r = ojson::object();
  r["interacted"] = rate.interacted;
  r["enjoyed"] = rate.enjoyed;
  r["rated"] = rate.rated;
  o["rateData"] = std::move(r);
  return o;
}

nlohmann::ordered_json ToJson(const OldSaveData& s) {
  const OldGameSaveData game = s.gameData ? *s.gameData : OldGameSaveData{};
  ojson g = ojson::object();
  g["localeLevels"] = RecordsJson(game.localeLevels, LevelJson);
  g["coins"] = game.coins;
  ojson o = ojson::object();
  o["gameData"] = std::move(g);
  return o;
}

std::string ToJsonText(const SaveData& data, int indent) { return Dump(ToJson(data), indent); }
std::string ToJsonText(const OldSaveData& data, int indent) { return Dump(ToJson(data), indent); }

void FromJson(const nlohmann::json& o, SaveData& s) {
  const std::string w;
  RequireObject(o, w);
  ReadText(o, "currentLocale", s.currentLocale, w);
  ReadInt(o, "coins", s.coins, w);
  ReadRecords(o, "gameDatas", s.gameDatas, w, [] { return std::make_shared<GameplaySaveData>(std::nullopt); },
              ReadGameplay);
  ReadRecord(o, "dailyRewardsData", s.dailyRewardsData, w, ReadCalendar);
  ReadRecord(o, "adsData", s.adsData, w, ReadAds);
  ReadRecord(o, "userInfo", s.userInfo, w, ReadUser);
  ReadRecord(o, "rateData", s.rateData, w, ReadRating);
}

void FromJson(const nlohmann::json& o, OldSaveData& s) {
  const std::string w;
  RequireObject(o, w);
  ReadRecord(o, "gameData", s.gameData, w, ReadOldGame);
}

template <class T>
std::shared_ptr<T> FromJsonText(std::string_view text) {
  json parsed = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) throw SaveReadError("JSON: not a valid JSON text");
  auto record = std::make_shared<T>();
  FromJson(parsed, *record);
  return record;
}

template std::shared_ptr<SaveData> FromJsonText<SaveData>(std::string_view);
template std::shared_ptr<OldSaveData> FromJsonText<OldSaveData>(std::string_view);

}  // namespace kelvash::serialization
