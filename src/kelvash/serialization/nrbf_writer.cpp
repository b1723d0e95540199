#include "kelvash/serialization/nrbf_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kelvash/serialization/nrbf_format.h"

namespace kelvash::serialization::nrbf {
namespace {

constexpr std::int32_t kRootId = 1;
constexpr std::int32_t kLibraryId = 2;
constexpr std::int32_t kFirstObjectId = 3;

// --- class descriptions, built once -----------------------------------------

void PutByte(std::string& out, std::uint8_t b) { out.push_back(static_cast<char>(b)); }

void PutInt32(std::string& out, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  const char bytes[4] = {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16),
                         static_cast<char>(u >> 24)};
  out.append(bytes, 4);
}

void PutString(std::string& out, std::string_view s) {
  auto n = static_cast<std::uint32_t>(s.size());
  while (n >= 0x80) {
    PutByte(out, static_cast<std::uint8_t>(n | 0x80));
    n >>= 7;
  }
  PutByte(out, static_cast<std::uint8_t>(n));
  out.append(s);
}

struct MemberSpec {
  std::string_view name;
  BinaryType type;
  PrimitiveType prim = PrimitiveType::Null;  // Primitive members
  std::string className = {};                // Class and SystemClass members
};

// Everything of a class record after its object id: name, members, member
// types and, for our own classes, the library id.
std::string ClassBody(std::string_view name, const std::vector<MemberSpec>& members, bool system) {
  std::string out;
  PutString(out, name);
  PutInt32(out, static_cast<std::int32_t>(members.size()));
  for (const auto& m : members) PutString(out, m.name);
  for (const auto& m : members) PutByte(out, static_cast<std::uint8_t>(m.type));
  for (const auto& m : members) {
    switch (m.type) {
      case BinaryType::Primitive:
        PutByte(out, static_cast<std::uint8_t>(m.prim));
        break;
      case BinaryType::SystemClass:
        PutString(out, m.className);
        break;
      case BinaryType::Class:
        PutString(out, m.className);
        PutInt32(out, kLibraryId);
        break;
      default:
        break;
    }
  }
  if (!system) PutInt32(out, kLibraryId);
  return out;
}

std::string ListName(std::string_view element, std::string_view library) {
  std::string s(kListPrefix);
  s += element;
  s += ", ";
  s += library;
  s += "]]";
  return s;
}

enum Kind : std::uint8_t {
  kSaveData,
  kGameplay,
  kCalendar,
  kDay,
  kAds,
  kUserInfo,
  kRating,
  kStringList,
  kGameplayList,
  kDayList,
  kStringArray,
  kGameplayArray,
  kDayArray,
  kKindCount,
};

struct Classes {
  std::string body[kKindCount];
  std::string gameplayArrayHead;  // BinaryArray record after its id, before the elements
  std::string dayArrayHead;

  Classes() {
    const MemberSpec int32{"", BinaryType::Primitive, PrimitiveType::Int32};
    const MemberSpec boolean{"", BinaryType::Primitive, PrimitiveType::Boolean};
    auto prim = [](std::string_view n, const MemberSpec& like) { return MemberSpec{n, like.type, like.prim}; };
    auto str = [](std::string_view n) { return MemberSpec{n, BinaryType::String}; };
    auto cls = [](std::string_view n, std::string_view type) {
      return MemberSpec{n, BinaryType::Class, PrimitiveType::Null, std::string(type)};
    };
    auto list = [](std::string_view n, std::string_view element, std::string_view library) {
      return MemberSpec{n, BinaryType::SystemClass, PrimitiveType::Null, ListName(element, library)};
    };

    body[kSaveData] = ClassBody(kSaveDataType,
                                {str("currentLocale"), prim("coins", int32), list("gameDatas", kGameplayType, kLibraryName),
                                 cls("dailyRewardsData", kCalendarType), cls("adsData", kAdsType),
                                 cls("userInfo", kUserInfoType), cls("rateData", kRatingType)},
                                false);
    body[kGameplay] = ClassBody(kGameplayType,
                                {str("locale"), prim("level", int32), list("unlockedCells", kStringTypeName, kSystemLibraryName),
                                 list("wordsFound", kStringTypeName, kSystemLibraryName),
                                 list("unlockedHints", kStringTypeName, kSystemLibraryName)},
                                false);
    body[kCalendar] = ClassBody(kCalendarType, {list("rewards", kDayType, kLibraryName)}, false);
    body[kDay] = ClassBody(kDayType, {str("date"), prim("claimed", boolean)}, false);
    body[kAds] = ClassBody(kAdsType, {prim("availableAds", int32), str("date")}, false);
    body[kUserInfo] = ClassBody(kUserInfoType,
                                {prim("ads", boolean), prim("facebookLiked", boolean), prim("logged", boolean),
                                 str("lastGiftDate"), str("userId"), str("facebookId"), str("email"),
                                 prim("emailVerified", boolean)},
                                false);
    body[kRating] =
        ClassBody(kRatingType, {prim("interacted", boolean), prim("enjoyed", boolean), prim("rated", boolean)}, false);

    body[kStringList] = ClassBody(ListName(kStringTypeName, kSystemLibraryName),
                                  {MemberSpec{"_items", BinaryType::StringArray}, prim("_size", int32),
                                   prim("_version", int32)},
                                  true);
    body[kGameplayList] = ClassBody(ListName(kGameplayType, kLibraryName),
                                    {cls("_items", std::string(kGameplayType) + "[]"), prim("_size", int32),
                                     prim("_version", int32)},
                                    true);
    body[kDayList] = ClassBody(ListName(kDayType, kLibraryName),
                               {cls("_items", std::string(kDayType) + "[]"), prim("_size", int32), prim("_version", int32)},
                               true);

    auto arrayHead = [](std::string_view element) {
      std::string out;
      PutByte(out, static_cast<std::uint8_t>(BinaryArrayType::Single));
      PutInt32(out, 1);  // rank
      out.append(4, '\0');  // length slot, patched per array
      PutByte(out, static_cast<std::uint8_t>(BinaryType::Class));
      PutString(out, element);
      PutInt32(out, kLibraryId);
      return out;
    };
    gameplayArrayHead = arrayHead(kGameplayType);
    dayArrayHead = arrayHead(kDayType);
  }
};

const Classes& ClassTable() {
  static const Classes classes;
  return classes;
}

// --- the writer ----------------------------------------------------------------

struct Pending {
  Kind kind;
  std::int32_t id;
  const void* object;
};

// Equal texts are one string object in the message: a later use is a
// MemberReference to the first. Open addressing, one allocation.
class StringTable {
 public:
  StringTable() : slots_(64) {}

  // The id of an equal text already written, or 0 after remembering `id`.
  std::int32_t FindOrAdd(std::string_view s, std::int32_t id) {
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    const size_t mask = slots_.size() - 1;
    const std::uint64_t h = Hash(s);
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.id == 0) {
        slot = Slot{s.data(), static_cast<std::uint32_t>(s.size()), id, h};
        ++used_;
        return 0;
      }
      if (slot.hash == h && slot.size == s.size() && std::memcmp(slot.data, s.data(), s.size()) == 0) return slot.id;
    }
  }

 private:
  struct Slot {
    const char* data = nullptr;
    std::uint32_t size = 0;
    std::int32_t id = 0;
    std::uint64_t hash = 0;
  };

  static std::uint64_t Hash(std::string_view s) {
    std::uint64_t h = 1469598103934665603ULL;
    for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    return h;
  }

  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.id == 0) continue;
      size_t i = s.hash & mask;
      while (slots_[i].id != 0) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  size_t used_ = 0;
};

class Writer {
 public:
  std::string Write(const SaveData& data) {
    out_.resize(4096);
    data_ = out_.data();
    end_ = out_.size();
    Byte(static_cast<std::uint8_t>(RecordType::SerializedStreamHeader));
    Int32(kRootId);
    Int32(-1);  // header id
    Int32(1);   // major version
    Int32(0);   // minor version
    Byte(static_cast<std::uint8_t>(RecordType::BinaryLibrary));
    Int32(kLibraryId);
    Str(kLibraryName);

    queue_.reserve(32);
    queue_.push_back(Pending{kSaveData, kRootId, &data});
    // Breadth-first: each object's record names the objects it holds, which
    // follow as records of their own.
    for (size_t head = 0; head < queue_.size(); ++head) {
      const Pending p = queue_[head];
      WriteObject(p);
    }
    Byte(static_cast<std::uint8_t>(RecordType::MessageEnd));
    out_.resize(used_);
    return std::move(out_);
  }

 private:
  // out_ is sized ahead and filled up to used_: a byte or a number costs a
  // store, not a string append.
  char* Room(size_t n) {
    if (end_ - used_ < n) Grow(n);
    char* at = data_ + used_;
    used_ += n;
    return at;
  }
  [[gnu::noinline]] void Grow(size_t n) {
    out_.resize(std::max(out_.size() * 2, used_ + n));
    data_ = out_.data();
    end_ = out_.size();
  }
  void Byte(std::uint8_t b) { *Room(1) = static_cast<char>(b); }
  void Int32(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    char* at = Room(4);
    at[0] = static_cast<char>(u);
    at[1] = static_cast<char>(u >> 8);
    at[2] = static_cast<char>(u >> 16);
    at[3] = static_cast<char>(u >> 24);
  }
  void Append(std::string_view s) {
    if (!s.empty()) std::memcpy(Room(s.size()), s.data(), s.size());
  }
  void Str(std::string_view s) {
    auto n = static_cast<std::uint32_t>(s.size());
    if (n < 0x80) {
      char* at = Room(1 + s.size());
      at[0] = static_cast<char>(n);
      if (n != 0) std::memcpy(at + 1, s.data(), s.size());
      return;
    }
    while (n >= 0x80) {
      Byte(static_cast<std::uint8_t>(n | 0x80));
      n >>= 7;
    }
    Byte(static_cast<std::uint8_t>(n));
    Append(s);
  }

  void ClassHeader(Kind kind, std::int32_t id) {
    const bool system = kind == kStringList || kind == kGameplayList || kind == kDayList;
    if (metaId_[kind] != 0) {
      Byte(static_cast<std::uint8_t>(RecordType::ClassWithId));
      Int32(id);
      Int32(metaId_[kind]);
      return;
    }
    metaId_[kind] = id;
    Byte(static_cast<std::uint8_t>(system ? RecordType::SystemClassWithMembersAndTypes
                                                    : RecordType::ClassWithMembersAndTypes));
    Int32(id);
    Append(ClassTable().body[kind]);
  }

  void Null() { Byte(static_cast<std::uint8_t>(RecordType::ObjectNull)); }

  void Reference(std::int32_t id) {
    Byte(static_cast<std::uint8_t>(RecordType::MemberReference));
    Int32(id);
  }

  void String(std::string_view s) {
    const std::int32_t id = nextId_;
    if (const std::int32_t seen = strings_.FindOrAdd(s, id)) {
      Reference(seen);
      return;
    }
    ++nextId_;
    Byte(static_cast<std::uint8_t>(RecordType::BinaryObjectString));
    Int32(id);
    Str(s);
  }

  void Text(const kelvash::serialization::Text& t) {
    if (t) String(*t);
    else Null();
  }

  // A member holding an object: a reference now, the object's record later.
  // The same object held twice is written once.
  void Object(Kind kind, const void* object) {
    if (!object) {
      Null();
      return;
    }
    for (const auto& [ptr, id] : seen_) {
      if (ptr == object) {
        Reference(id);
        return;
      }
    }
    const std::int32_t id = nextId_++;
    seen_.emplace_back(object, id);
    queue_.push_back(Pending{kind, id, object});
    Reference(id);
  }

  // A list's backing array; all empty lists of one element type share one
  // zero-length array.
  void Items(Kind arrayKind, const void* list, bool empty) {
    if (empty) {
      const int slot = arrayKind - kStringArray;
      if (emptyArray_[slot] == 0) {
        emptyArray_[slot] = nextId_++;
        queue_.push_back(Pending{arrayKind, emptyArray_[slot], nullptr});
      }
      Reference(emptyArray_[slot]);
      return;
    }
    const std::int32_t id = nextId_++;
    queue_.push_back(Pending{arrayKind, id, list});
    Reference(id);
  }

  void Bool(bool v) { Byte(v ? 1 : 0); }

  template <class T>
  static const T& As(const Pending& p) {
    return *static_cast<const T*>(p.object);
  }

  void WriteObject(const Pending& p) {
    switch (p.kind) {
      case kSaveData: {
        const auto& s = As<SaveData>(p);
        ClassHeader(kSaveData, p.id);
        Text(s.currentLocale);
        Int32(s.coins);
        Object(kGameplayList, s.gameDatas.get());
        Object(kCalendar, s.dailyRewardsData.get());
        Object(kAds, s.adsData.get());
        Object(kUserInfo, s.userInfo.get());
        Object(kRating, s.rateData.get());
        break;
      }
      case kGameplay: {
        const auto& g = As<GameplaySaveData>(p);
        ClassHeader(kGameplay, p.id);
        Text(g.locale);
        Int32(g.level);
        Object(kStringList, g.unlockedCells.get());
        Object(kStringList, g.wordsFound.get());
        Object(kStringList, g.unlockedHints.get());
        break;
      }
      case kCalendar: {
        ClassHeader(kCalendar, p.id);
        Object(kDayList, As<DailyRewardsSaveData>(p).rewards.get());
        break;
      }
      case kDay: {
        const auto& d = As<DailyRewardSaveData>(p);
        ClassHeader(kDay, p.id);
        Text(d.date);
        Bool(d.claimed);
        break;
      }
      case kAds: {
        const auto& a = As<AdsSaveData>(p);
        ClassHeader(kAds, p.id);
        Int32(a.availableAds);
        Text(a.date);
        break;
      }
      case kUserInfo: {
        const auto& u = As<UserInfoSaveData>(p);
        ClassHeader(kUserInfo, p.id);
        Bool(u.ads);
        Bool(u.facebookLiked);
        Bool(u.logged);
        Text(u.lastGiftDate);
        Text(u.userId);
        Text(u.facebookId);
        Text(u.email);
        Bool(u.emailVerified);
        break;
      }
      case kRating: {
        const auto& r = As<RatingSaveData>(p);
        ClassHeader(kRating, p.id);
        Bool(r.interacted);
        Bool(r.enjoyed);
        Bool(r.rated);
        break;
      }
      case kStringList:
        WriteList(p, kStringArray, As<std::vector<std::string>>(p).size());
        break;
      case kGameplayList:
        WriteList(p, kGameplayArray, As<std::vector<std::shared_ptr<GameplaySaveData>>>(p).size());
        break;
      case kDayList:
        WriteList(p, kDayArray, As<std::vector<std::shared_ptr<DailyRewardSaveData>>>(p).size());
        break;
      case kStringArray: {
        const auto* list = static_cast<const std::vector<std::string>*>(p.object);
        Byte(static_cast<std::uint8_t>(RecordType::ArraySingleString));
        Int32(p.id);
        Int32(list ? static_cast<std::int32_t>(list->size()) : 0);
        if (list) {
          for (const auto& s : *list) String(s);
        }
        break;
      }
      case kGameplayArray:
        WriteRecordArray<GameplaySaveData>(p, ClassTable().gameplayArrayHead, kGameplay);
        break;
      case kDayArray:
        WriteRecordArray<DailyRewardSaveData>(p, ClassTable().dayArrayHead, kDay);
        break;
      case kKindCount:
        break;
    }
  }

  void WriteList(const Pending& p, Kind arrayKind, size_t size) {
    ClassHeader(p.kind, p.id);
    Items(arrayKind, p.object, size == 0);
    Int32(static_cast<std::int32_t>(size));
    Int32(static_cast<std::int32_t>(size));  // _version: any value serves
  }

  template <class T>
  void WriteRecordArray(const Pending& p, const std::string& head, Kind elementKind) {
    const auto* list = static_cast<const std::vector<std::shared_ptr<T>>*>(p.object);
    const std::int32_t length = list ? static_cast<std::int32_t>(list->size()) : 0;
    Byte(static_cast<std::uint8_t>(RecordType::BinaryArray));
    Int32(p.id);
    const size_t at = used_;
    Append(head);
    const auto u = static_cast<std::uint32_t>(length);
    out_[at + 5] = static_cast<char>(u);
    out_[at + 6] = static_cast<char>(u >> 8);
    out_[at + 7] = static_cast<char>(u >> 16);
    out_[at + 8] = static_cast<char>(u >> 24);
    if (list) {
      for (const auto& r : *list) Object(elementKind, r.get());
    }
  }

  std::string out_;
  char* data_ = nullptr;
  size_t end_ = 0;
  size_t used_ = 0;
  std::vector<Pending> queue_;
  std::vector<std::pair<const void*, std::int32_t>> seen_;
  StringTable strings_;
  std::int32_t metaId_[kKindCount] = {};
  std::int32_t emptyArray_[3] = {};
  std::int32_t nextId_ = kFirstObjectId;
};

}  // namespace

std::string EncodeSaveData(const SaveData& data) { return Writer().Write(data); }

std::string EncodeStringMessage(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 32);
  PutByte(out, static_cast<std::uint8_t>(RecordType::SerializedStreamHeader));
  PutInt32(out, kRootId);
  PutInt32(out, -1);
  PutInt32(out, 1);
  PutInt32(out, 0);
  PutByte(out, static_cast<std::uint8_t>(RecordType::BinaryObjectString));
  PutInt32(out, kRootId);
  PutString(out, text);
  PutByte(out, static_cast<std::uint8_t>(RecordType::MessageEnd));
  return out;
}

}  // namespace kelvash::serialization::nrbf
