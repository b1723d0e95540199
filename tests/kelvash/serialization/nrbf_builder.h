#pragma once
// Writes binary object-graph messages record by record, so tests can build
// layouts our own writer never produces (other orders, inline objects, null
// runs, odd ids) and broken ones.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test {

struct NrbfMember {
  std::string name;
  std::uint8_t binaryType;     // 0 primitive, 1 string, 3 system class, 4 class, 6 string array...
  std::uint8_t primitive = 0;  // for binaryType 0
  std::string className = {};  // for 3 and 4
  std::int32_t library = 0;    // for 4
};

class NrbfBuilder {
 public:
  NrbfBuilder& Byte(int b) {
    out_.push_back(static_cast<char>(b));
    return *this;
  }
  NrbfBuilder& Int32(std::int32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<char>(static_cast<std::uint32_t>(v) >> (8 * i)));
    return *this;
  }
  NrbfBuilder& Bool(bool v) { return Byte(v ? 1 : 0); }
  NrbfBuilder& Lps(std::string_view s) {
    auto n = static_cast<std::uint32_t>(s.size());
    while (n >= 0x80) {
      Byte(static_cast<int>((n & 0x7F) | 0x80));
      n >>= 7;
    }
    Byte(static_cast<int>(n));
    out_.append(s);
    return *this;
  }
  NrbfBuilder& Header(std::int32_t root) { return Byte(0).Int32(root).Int32(-1).Int32(1).Int32(0); }
  NrbfBuilder& Library(std::int32_t id, std::string_view name) { return Byte(12).Int32(id).Lps(name); }
  NrbfBuilder& End() { return Byte(11); }
  NrbfBuilder& String(std::int32_t id, std::string_view s) { return Byte(6).Int32(id).Lps(s); }
  NrbfBuilder& Ref(std::int32_t id) { return Byte(9).Int32(id); }
  NrbfBuilder& Null() { return Byte(10); }
  NrbfBuilder& Nulls256(int n) { return Byte(13).Byte(n); }
  NrbfBuilder& Nulls(std::int32_t n) { return Byte(14).Int32(n); }
  NrbfBuilder& PrimitiveInt32(std::int32_t v) { return Byte(8).Byte(8).Int32(v); }

  // ClassWithMembersAndTypes (library >= 0) or SystemClassWithMembersAndTypes.
  NrbfBuilder& Class(std::int32_t id, std::string_view name, const std::vector<NrbfMember>& members,
                     std::int32_t library = -1) {
    Byte(library >= 0 ? 5 : 4).Int32(id).Lps(name).Int32(static_cast<std::int32_t>(members.size()));
    for (const auto& m : members) Lps(m.name);
    for (const auto& m : members) Byte(m.binaryType);
    for (const auto& m : members) {
      if (m.binaryType == 0 || m.binaryType == 7) Byte(m.primitive);
      if (m.binaryType == 3) Lps(m.className);
      if (m.binaryType == 4) Lps(m.className).Int32(m.library);
    }
    if (library >= 0) Int32(library);
    return *this;
  }
  // ClassWithMembers (library >= 0) or SystemClassWithMembers: no member
  // types, so primitive values follow bare.
  NrbfBuilder& UntypedClass(std::int32_t id, std::string_view name, const std::vector<std::string>& members,
                            std::int32_t library = -1) {
    Byte(library >= 0 ? 3 : 2).Int32(id).Lps(name).Int32(static_cast<std::int32_t>(members.size()));
    for (const auto& m : members) Lps(m);
    if (library >= 0) Int32(library);
    return *this;
  }
  NrbfBuilder& ClassWithId(std::int32_t id, std::int32_t metadata) { return Byte(1).Int32(id).Int32(metadata); }
  NrbfBuilder& StringArray(std::int32_t id, std::int32_t length) { return Byte(17).Int32(id).Int32(length); }
  NrbfBuilder& ClassArray(std::int32_t id, std::int32_t length, std::string_view element, std::int32_t library) {
    return Byte(7).Int32(id).Byte(0).Int32(1).Int32(length).Byte(4).Lps(element).Int32(library);
  }
  NrbfBuilder& Raw(std::string_view bytes) {
    out_.append(bytes);
    return *this;
  }

  const std::string& bytes() const { return out_; }

 private:
  std::string out_;
};

// How a layout writes its nulls: one ObjectNull each, or runs
// (ObjectNullMultiple256, ObjectNullMultiple), a run of one for a member.
enum class NullStyle { Single, Run256, Run };

// A save laid out as other writers may, under our library name: with or
// without member types, nulls in `nulls` style. Reads as a SaveData with no
// currentLocale, coins 42, one GameplaySaveData "de" at level 3 whose
// unlockedCells are {"12", none, none, "34"} (in a backing array of 6), and
// every other record and list null: read as the constructor's values.
inline std::string OtherWriterSave(bool memberTypes, NullStyle nulls) {
  const std::string library = "Kelvash.Game, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";
  const std::string ns = "kelvash.serialization.";
  const std::string gameplay = ns + "GameplaySaveData";
  const auto list = [](const std::string& element, const std::string& lib) {
    return "System.Collections.Generic.List`1[[" + element + ", " + lib + "]]";
  };
  const std::string textList =
      list("System.String", "mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089");
  NrbfBuilder b;
  auto nullRun = [&](int n) {
    if (nulls == NullStyle::Single) {
      for (int i = 0; i < n; ++i) b.Null();
    } else if (nulls == NullStyle::Run256) {
      b.Nulls256(n);
    } else {
      b.Nulls(n);
    }
  };
  // A run covers one member at most.
  auto nullMembers = [&](int n) {
    for (int i = 0; i < n; ++i) nullRun(1);
  };
  auto cls = [&](std::int32_t id, const std::string& name, const std::vector<NrbfMember>& members, std::int32_t lib) {
    if (memberTypes) {
      b.Class(id, name, members, lib);
      return;
    }
    std::vector<std::string> names;
    for (const auto& m : members) names.push_back(m.name);
    b.UntypedClass(id, name, names, lib);
  };
  b.Header(1).Library(2, library);
  cls(1, ns + "SaveData",
      {{"currentLocale", 1},
       {"coins", 0, 8},
       {"gameDatas", 3, 0, list(gameplay, library)},
       {"dailyRewardsData", 4, 0, ns + "DailyRewardsSaveData", 2},
       {"adsData", 4, 0, ns + "AdsSaveData", 2},
       {"userInfo", 4, 0, ns + "UserInfoSaveData", 2},
       {"rateData", 4, 0, ns + "RatingSaveData", 2}},
      2);
  nullMembers(1);
  b.Int32(42).Ref(3);
  nullMembers(4);
  cls(3, list(gameplay, library), {{"_items", 4, 0, gameplay + "[]", 2}, {"_size", 0, 8}, {"_version", 0, 8}}, -1);
  b.Ref(4).Int32(1).Int32(1);
  b.ClassArray(4, 1, gameplay, 2).Ref(5);
  cls(5, gameplay,
      {{"locale", 1}, {"level", 0, 8}, {"unlockedCells", 3, 0, textList}, {"wordsFound", 3, 0, textList},
       {"unlockedHints", 3, 0, textList}},
      2);
  b.String(6, "de").Int32(3).Ref(7);
  nullMembers(2);
  cls(7, textList, {{"_items", 6}, {"_size", 0, 8}, {"_version", 0, 8}}, -1);
  b.Ref(8).Int32(4).Int32(9);
  b.StringArray(8, 6).String(9, "12");
  nullRun(2);
  b.String(10, "34");
  nullRun(2);
  b.End();
  return b.bytes();
}

}  // namespace test
