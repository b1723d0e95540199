#pragma once
// Constants of the binary object-graph message format ([MS-NRBF]) and the
// type names our save graph uses in it.
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "kelvash/serialization/save_data.h"

namespace kelvash::serialization::nrbf {

enum class RecordType : std::uint8_t {
  SerializedStreamHeader = 0,
  ClassWithId = 1,
  SystemClassWithMembers = 2,
  ClassWithMembers = 3,
  SystemClassWithMembersAndTypes = 4,
  ClassWithMembersAndTypes = 5,
  BinaryObjectString = 6,
  BinaryArray = 7,
  MemberPrimitiveTyped = 8,
  MemberReference = 9,
  ObjectNull = 10,
  MessageEnd = 11,
  BinaryLibrary = 12,
  ObjectNullMultiple256 = 13,
  ObjectNullMultiple = 14,
  ArraySinglePrimitive = 15,
  ArraySingleObject = 16,
  ArraySingleString = 17,
  MethodCall = 21,
  MethodReturn = 22,
};

enum class BinaryType : std::uint8_t {
  Primitive = 0,
  String = 1,
  Object = 2,
  SystemClass = 3,
  Class = 4,
  ObjectArray = 5,
  StringArray = 6,
  PrimitiveArray = 7,
};

enum class PrimitiveType : std::uint8_t {
  Boolean = 1,
  Byte = 2,
  Char = 3,
  Decimal = 5,
  Double = 6,
  Int16 = 7,
  Int32 = 8,
  Int64 = 9,
  SByte = 10,
  Single = 11,
  TimeSpan = 12,
  DateTime = 13,
  UInt16 = 14,
  UInt32 = 15,
  UInt64 = 16,
  Null = 17,
  String = 18,
};

enum class BinaryArrayType : std::uint8_t {
  Single = 0,
  Jagged = 1,
  Rectangular = 2,
  SingleOffset = 3,
  JaggedOffset = 4,
  RectangularOffset = 5,
};

inline constexpr std::string_view kListPrefix = "System.Collections.Generic.List`1[[";
inline constexpr std::string_view kStringTypeName = "System.String";

// The record classes of the save file. A class's place in this list is its
// number in the reader's and the writer's tables.
using BinaryRecords = std::tuple<SaveData, GameplaySaveData, DailyRewardsSaveData, DailyRewardSaveData, AdsSaveData,
                                 UserInfoSaveData, RatingSaveData>;
inline constexpr int kRecordCount = static_cast<int>(std::tuple_size_v<BinaryRecords>);

template <class R, class List>
struct IndexIn;
template <class R, class... Rs>
struct IndexIn<R, std::tuple<Rs...>> {
  static constexpr int value = [] {
    int at = 0;
    bool found = false;
    ((found = found || std::is_same_v<R, Rs>, at += found ? 0 : 1), ...);
    return found ? at : -1;
  }();
};

template <class R>
inline constexpr int kRecordIndex = IndexIn<R, BinaryRecords>::value;

template <class F, class... Rs>
constexpr void ForEachOf(F& f, std::tuple<Rs...>*) {
  (f(static_cast<Rs*>(nullptr)), ...);
}

// Calls f(static_cast<R*>(nullptr)) for every record class, in list order.
template <class F>
constexpr void ForEachBinaryRecord(F&& f) {
  ForEachOf(f, static_cast<BinaryRecords*>(nullptr));
}

// The library our writer names for the record classes. Readers accept any.
inline constexpr std::string_view kLibraryName = "Kelvash.Game, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";
inline constexpr std::string_view kSystemLibraryName =
    "mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";

}  // namespace kelvash::serialization::nrbf
