#include "kelvash/serialization/nrbf_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kelvash/serialization/internal/nrbf_format.h"

namespace kelvash::serialization::nrbf {
namespace {

// Inline objects (a class record written as a member value) nest; our graph is
// a few levels deep, so anything deeper is hostile.
constexpr int kMaxDepth = 32;

[[noreturn]] void Fail(const char* what) { throw SaveReadError(std::string("save message: ") + what); }

enum class ValueKind : std::uint8_t { Null, Primitive, Reference };

struct Value {
  ValueKind kind = ValueKind::Null;
  PrimitiveType prim = PrimitiveType::Null;
  std::int32_t ref = 0;   // object id for a Reference
  std::int64_t num = 0;   // Int32 and Boolean values; other primitives are skipped
};

// The classes of the save graph. A class record is matched by name once,
// when its description is read; objects then carry the answer: 0 for a class
// we do not read, then each record class, the list of texts, and the list of
// each record class.
using ClassKind = std::uint8_t;
constexpr ClassKind kOtherClass = 0;
template <class R>
constexpr ClassKind kRecordKind = static_cast<ClassKind>(1 + kRecordIndex<R>);
constexpr ClassKind kTextListKind = static_cast<ClassKind>(1 + kRecordCount);
template <class R>
constexpr ClassKind kListKind = static_cast<ClassKind>(2 + kRecordCount + kRecordIndex<R>);
constexpr int kKindCount = 2 + 2 * kRecordCount;

// What a class record without member types leaves out: the members that are
// bare primitive values rather than records.
template <class M>
constexpr PrimitiveType kBareType = PrimitiveType::Null;
template <>
constexpr PrimitiveType kBareType<int> = PrimitiveType::Int32;
template <>
constexpr PrimitiveType kBareType<bool> = PrimitiveType::Boolean;

struct KnownMember {
  std::string_view name;
  PrimitiveType bare = PrimitiveType::Null;  // Null: an object (text, record, list, array)
};

constexpr int kMaxFields = [] {
  size_t most = 3;  // a list: _items, _size, _version
  ForEachBinaryRecord([&](auto* r) { most = std::max(most, kFieldCount<std::remove_pointer_t<decltype(r)>>); });
  return static_cast<int>(most);
}();

// Member names of each class, from the records' field tables; a member's
// field code is its place here plus one (0: a member we do not read).
struct KnownClasses {
  KnownMember members[kKindCount][kMaxFields] = {};
};

constexpr KnownClasses kKnown = [] {
  KnownClasses known;
  ForEachBinaryRecord([&](auto* r) {
    using R = std::remove_pointer_t<decltype(r)>;
    int at = 0;
    ForEachField<R>([&](const auto& field) {
      known.members[kRecordKind<R>][at++] = {field.name, kBareType<typename std::decay_t<decltype(field)>::Type>};
    });
    known.members[kListKind<R>][0] = {"_items"};
    known.members[kListKind<R>][1] = {"_size", PrimitiveType::Int32};
    known.members[kListKind<R>][2] = {"_version", PrimitiveType::Int32};
  });
  known.members[kTextListKind][0] = {"_items"};
  known.members[kTextListKind][1] = {"_size", PrimitiveType::Int32};
  known.members[kTextListKind][2] = {"_version", PrimitiveType::Int32};
  return known;
}();

// Member names are short: two overlapping 8-byte loads compare most of them
// without a library call.
bool SameName(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  if (n >= 8 && n <= 16) {
    std::uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a.data(), 8);
    std::memcpy(&b0, b.data(), 8);
    std::memcpy(&a1, a.data() + n - 8, 8);
    std::memcpy(&b1, b.data() + n - 8, 8);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  }
  return n == 0 || std::memcmp(a.data(), b.data(), n) == 0;
}

// `at` is where the member stands in its class record: writers keep the
// declaration order, so that place is tried first.
std::uint8_t FieldCode(ClassKind kind, std::string_view name, std::uint32_t at) {
  if (at < kMaxFields) {
    const std::string_view expected = kKnown.members[kind][at].name;
    if (!expected.empty() && SameName(expected, name)) return static_cast<std::uint8_t>(at + 1);
  }
  for (int i = 0; i < kMaxFields; ++i) {
    const std::string_view known = kKnown.members[kind][i].name;
    if (known.empty()) break;
    if (SameName(known, name)) return static_cast<std::uint8_t>(i + 1);
  }
  return 0;
}

// The element type named inside a list class name, e.g.
// List`1[[System.String, mscorlib, ...]] -> System.String.
bool IsListOf(std::string_view listName, std::string_view element) {
  if (listName.substr(0, kListPrefix.size()) != kListPrefix) return false;
  std::string_view rest = listName.substr(kListPrefix.size());
  if (rest.substr(0, element.size()) != element) return false;
  rest.remove_prefix(element.size());
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return !rest.empty() && (rest.front() == ',' || rest.front() == ']');
}

ClassKind KindOfClass(std::string_view name) {
  ClassKind kind = kOtherClass;
  if (name.substr(0, kListPrefix.size()) == kListPrefix) {
    if (IsListOf(name, kStringTypeName)) return kTextListKind;
    ForEachBinaryRecord([&](auto* r) {
      using R = std::remove_pointer_t<decltype(r)>;
      if (kind == kOtherClass && IsListOf(name, RecordInfo<R>::binaryName)) kind = kListKind<R>;
    });
    return kind;
  }
  ForEachBinaryRecord([&](auto* r) {
    using R = std::remove_pointer_t<decltype(r)>;
    if (kind == kOtherClass && name == RecordInfo<R>::binaryName) kind = kRecordKind<R>;
  });
  return kind;
}

struct Member {
  BinaryType type = BinaryType::Object;
  PrimitiveType prim = PrimitiveType::Null;
  std::uint8_t field = 0;
};

struct ClassMeta {
  std::uint32_t firstMember = 0;
  std::uint32_t memberCount = 0;
  ClassKind kind = kOtherClass;
};

enum class ObjectKind : std::uint8_t { String, Class, Array, Other };

struct Object {
  ObjectKind kind = ObjectKind::Other;
  BinaryType elementType = BinaryType::Object;  // Array
  std::uint32_t meta = 0;  // Class
  std::uint32_t first = 0;  // Class: into values_; Array: into entries_
  std::uint32_t count = 0;  // Class: member count; Array: stored (non-null) entries
  std::uint32_t length = 0;  // Array: element count, at most 2^31-1
  // String: the raw UTF-8 bytes; Array of Class/SystemClass elements: their class.
  std::string_view text;
};

// A non-null array element, by position; null runs take no room.
struct Entry {
  std::uint32_t index;
  Value value;
};

// The parser's tables, kept per thread so that a save decodes without
// allocating them again; emptied (and freed when large) after each message.
struct Tables {
  std::vector<Member> members;
  std::vector<ClassMeta> metas;
  std::vector<std::pair<std::int32_t, std::uint32_t>> metaIds;
  std::unordered_map<std::int32_t, std::uint32_t> metaMap;
  std::vector<Object> objects;
  std::vector<std::uint32_t> denseIds;  // id -> object index + 1, for ids 1..message size
  std::vector<std::pair<std::int32_t, std::uint32_t>> sparseIds;  // any other id, sorted at the end
  std::vector<Value> values;
  std::vector<Entry> entries;
  std::vector<std::vector<Entry>> scratch;
  std::vector<std::shared_ptr<void>> memo;
  bool busy = false;

  void Release() {
    constexpr size_t kKeep = 4096;
    auto reset = [](auto& v) {
      if (v.capacity() > kKeep) {
        std::remove_reference_t<decltype(v)>().swap(v);
      } else {
        v.clear();
      }
    };
    reset(members);
    reset(metas);
    reset(metaIds);
    metaMap.clear();
    reset(objects);
    reset(denseIds);
    reset(sparseIds);
    reset(values);
    reset(entries);
    for (auto& e : scratch) reset(e);
    reset(memo);
    busy = false;
  }
};

// Hands out this thread's tables, or fresh ones when they are in use.
class TablesLease {
 public:
  TablesLease() {
    thread_local Tables shared;
    if (shared.busy) {
      own_ = std::make_unique<Tables>();
      tables_ = own_.get();
    } else {
      tables_ = &shared;
    }
    tables_->busy = true;
  }
  ~TablesLease() { tables_->Release(); }
  TablesLease(const TablesLease&) = delete;
  TablesLease& operator=(const TablesLease&) = delete;
  Tables& operator*() { return *tables_; }

 private:
  std::unique_ptr<Tables> own_;
  Tables* tables_;
};

class Parser {
 public:
  Parser(std::string_view bytes, Tables& t)
      : p_(reinterpret_cast<const std::uint8_t*>(bytes.data())),
        end_(p_ + bytes.size()),
        size_(bytes.size()),
        members_(t.members),
        metas_(t.metas),
        metaIds_(t.metaIds),
        metaMap_(t.metaMap),
        objects_(t.objects),
        denseIds_(t.denseIds),
        sparseIds_(t.sparseIds),
        values_(t.values),
        entries_(t.entries),
        scratch_(t.scratch) {}

  void Parse() {
    if (ReadByte() != static_cast<std::uint8_t>(RecordType::SerializedStreamHeader)) Fail("no header record");
    root_ = ReadInt32();
    ReadInt32();  // header id: unused
    const std::int32_t major = ReadInt32();
    const std::int32_t minor = ReadInt32();
    if (major != 1 || minor != 0) Fail("unsupported format version");
    for (;;) {
      const auto type = static_cast<RecordType>(ReadByte());
      switch (type) {
        case RecordType::MessageEnd:
          FinishIds();
          return;  // bytes after the end record are not ours to read
        case RecordType::BinaryLibrary:
          ReadLibrary();
          break;
        default:
          if (!IsObjectRecord(type)) Fail("unexpected record at top level");
          ReadObjectRecord(type, 0);
      }
    }
  }

  std::int32_t root() const { return root_; }
  const Object* Find(std::int32_t id) const {
    if (Dense(id)) {
      const auto slot = static_cast<size_t>(id);
      if (slot >= denseIds_.size() || denseIds_[slot] == 0) return nullptr;
      return &objects_[denseIds_[slot] - 1];
    }
    auto it = std::lower_bound(sparseIds_.begin(), sparseIds_.end(), id,
                               [](const std::pair<std::int32_t, std::uint32_t>& e, std::int32_t v) { return e.first < v; });
    if (it == sparseIds_.end() || it->first != id) return nullptr;
    return &objects_[it->second];
  }
  std::uint32_t IndexOf(const Object* o) const { return static_cast<std::uint32_t>(o - objects_.data()); }
  size_t ObjectCount() const { return objects_.size(); }
  const ClassMeta& Meta(const Object& o) const { return metas_[o.meta]; }
  const Member& MemberAt(const ClassMeta& m, std::uint32_t i) const { return members_[m.firstMember + i]; }
  const Value& ValueAt(const Object& o, std::uint32_t i) const { return values_[o.first + i]; }
  const Entry& EntryAt(const Object& o, std::uint32_t i) const { return entries_[o.first + i]; }

 private:
  size_t Left() const { return static_cast<size_t>(end_ - p_); }
  void Need(size_t n) const {
    if (Left() < n) Fail("truncated");
  }
  std::uint8_t ReadByte() {
    Need(1);
    return *p_++;
  }
  std::int32_t ReadInt32() {
    Need(4);
    std::uint32_t v = static_cast<std::uint32_t>(p_[0]) | static_cast<std::uint32_t>(p_[1]) << 8 |
                      static_cast<std::uint32_t>(p_[2]) << 16 | static_cast<std::uint32_t>(p_[3]) << 24;
    p_ += 4;
    return static_cast<std::int32_t>(v);
  }
  // A count that must be backed by at least `unit` bytes per item still unread.
  std::uint32_t ReadCount(size_t unit) {
    const std::int32_t n = ReadInt32();
    if (n < 0) Fail("negative count");
    if (static_cast<size_t>(n) > Left() / unit) Fail("count exceeds the message");
    return static_cast<std::uint32_t>(n);
  }
  std::string_view ReadString() {
    if (p_ < end_ && *p_ < 0x80) {  // short texts: one length byte
      const size_t length = *p_++;
      Need(length);
      std::string_view s(reinterpret_cast<const char*>(p_), length);
      p_ += length;
      return s;
    }
    std::uint32_t length = 0;
    for (int shift = 0;; shift += 7) {
      const std::uint8_t b = ReadByte();
      if (shift == 28 && (b & 0xF8) != 0) Fail("bad string length");
      length |= static_cast<std::uint32_t>(b & 0x7F) << shift;
      if ((b & 0x80) == 0) break;
    }
    Need(length);
    std::string_view s(reinterpret_cast<const char*>(p_), length);
    p_ += length;
    return s;
  }

  void Skip(size_t n) {
    Need(n);
    p_ += n;
  }

  // Records that carry an object of their own (with an id), wherever they stand.
  static bool IsObjectRecord(RecordType t) {
    switch (t) {
      case RecordType::BinaryObjectString:
      case RecordType::ClassWithId:
      case RecordType::SystemClassWithMembers:
      case RecordType::ClassWithMembers:
      case RecordType::SystemClassWithMembersAndTypes:
      case RecordType::ClassWithMembersAndTypes:
      case RecordType::BinaryArray:
      case RecordType::ArraySinglePrimitive:
      case RecordType::ArraySingleObject:
      case RecordType::ArraySingleString:
        return true;
      default:
        return false;
    }
  }

  static bool ValidInlinePrimitive(std::uint8_t t) {
    return t >= 1 && t <= 16 && t != 4;
  }

  Value ReadPrimitive(PrimitiveType t) {
    Value v;
    v.kind = ValueKind::Primitive;
    v.prim = t;
    switch (t) {
      case PrimitiveType::Boolean:
        v.num = ReadByte() != 0;
        break;
      case PrimitiveType::Int32:
        v.num = ReadInt32();
        break;
      case PrimitiveType::Byte:
      case PrimitiveType::SByte:
        Skip(1);
        break;
      case PrimitiveType::Int16:
      case PrimitiveType::UInt16:
        Skip(2);
        break;
      case PrimitiveType::Single:
      case PrimitiveType::UInt32:
        Skip(4);
        break;
      case PrimitiveType::Double:
      case PrimitiveType::Int64:
      case PrimitiveType::UInt64:
      case PrimitiveType::TimeSpan:
      case PrimitiveType::DateTime:
        Skip(8);
        break;
      case PrimitiveType::Char: {
        // One UTF-8 encoded character.
        const std::uint8_t lead = ReadByte();
        Skip(lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1);
        break;
      }
      case PrimitiveType::Decimal:
        ReadString();
        break;
      default:
        Fail("bad primitive type");
    }
    return v;
  }

  // Writers number objects from 1 upwards, so ids up to the message size
  // index a table directly; that bound keeps the table within a few times the
  // message whatever the ids. Other ids go to a sorted list.
  bool Dense(std::int32_t id) const { return id > 0 && static_cast<size_t>(id) <= size_; }

  void AddObject(std::int32_t id, const Object& o) {
    const auto index = static_cast<std::uint32_t>(objects_.size());
    if (Dense(id)) {
      const auto slot = static_cast<size_t>(id);
      if (slot >= denseIds_.size()) {
        denseIds_.resize(std::min(std::max({slot + 1, denseIds_.size() * 2, size_t{64}}), size_ + 1));
      }
      if (denseIds_[slot] != 0) Fail("object id used twice");
      denseIds_[slot] = index + 1;
    } else {
      sparseIds_.emplace_back(id, index);
    }
    objects_.push_back(o);
  }

  void FinishIds() {
    std::sort(sparseIds_.begin(), sparseIds_.end());
    for (size_t i = 1; i < sparseIds_.size(); ++i) {
      if (sparseIds_[i].first == sparseIds_[i - 1].first) Fail("object id used twice");
    }
  }

  void ReadLibrary() {
    ReadInt32();   // library id: classes are matched by type name, not library
    ReadString();  // library name: any
  }

  // Reads the member type information of `count` members into members_.
  void ReadMemberTypes(std::uint32_t first, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t t = ReadByte();
      if (t > static_cast<std::uint8_t>(BinaryType::PrimitiveArray)) Fail("bad member type");
      members_[first + i].type = static_cast<BinaryType>(t);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      Member& m = members_[first + i];
      switch (m.type) {
        case BinaryType::Primitive: {
          const std::uint8_t prim = ReadByte();
          if (!ValidInlinePrimitive(prim)) Fail("bad primitive member type");
          m.prim = static_cast<PrimitiveType>(prim);
          break;
        }
        case BinaryType::PrimitiveArray: {
          const std::uint8_t prim = ReadByte();
          if (!ValidInlinePrimitive(prim)) Fail("bad primitive array type");
          m.prim = static_cast<PrimitiveType>(prim);
          break;
        }
        case BinaryType::SystemClass:
          ReadString();
          break;
        case BinaryType::Class:
          ReadString();
          ReadInt32();
          break;
        default:
          break;
      }
    }
  }

  std::uint32_t ReadClassInfo(std::int32_t& id, bool typed) {
    id = ReadInt32();
    ClassMeta meta;
    meta.kind = KindOfClass(ReadString());
    meta.memberCount = ReadCount(1);
    meta.firstMember = static_cast<std::uint32_t>(members_.size());
    members_.resize(members_.size() + meta.memberCount);
    for (std::uint32_t i = 0; i < meta.memberCount; ++i) {
      const std::string_view name = ReadString();
      Member& m = members_[meta.firstMember + i];
      m.field = meta.kind == kOtherClass ? 0 : FieldCode(meta.kind, name, i);
      // Without member types, a known class's primitive members are bare
      // values of the type the record declares; every other value is a record.
      if (!typed && m.field != 0) {
        const PrimitiveType bare = kKnown.members[meta.kind][m.field - 1].bare;
        if (bare != PrimitiveType::Null) {
          m.type = BinaryType::Primitive;
          m.prim = bare;
        }
      }
    }
    if (typed) ReadMemberTypes(meta.firstMember, meta.memberCount);
    const auto index = static_cast<std::uint32_t>(metas_.size());
    metas_.push_back(meta);
    metaIds_.emplace_back(id, index);
    return index;
  }

  std::uint32_t FindMeta(std::int32_t metadataId) {
    if (metaIds_.size() <= 16) {
      for (const auto& [id, index] : metaIds_) {
        if (id == metadataId) return index;
      }
      Fail("class description not found");
    }
    // Many classes only in hostile messages; keep the lookup cheap anyway.
    for (; metaIndexed_ < metaIds_.size(); ++metaIndexed_) metaMap_.emplace(metaIds_[metaIndexed_]);
    auto it = metaMap_.find(metadataId);
    if (it == metaMap_.end()) Fail("class description not found");
    return it->second;
  }

  // Reads one object record whose type byte has been read; returns its id.
  std::int32_t ReadObjectRecord(RecordType type, int depth) {
    if (depth > kMaxDepth) Fail("objects nested too deeply");
    std::int32_t id = 0;
    switch (type) {
      case RecordType::BinaryObjectString: {
        id = ReadInt32();
        Object o;
        o.kind = ObjectKind::String;
        o.text = ReadString();
        AddObject(id, o);
        return id;
      }
      case RecordType::ClassWithId: {
        id = ReadInt32();
        ReadClassValues(id, FindMeta(ReadInt32()), depth);
        return id;
      }
      case RecordType::SystemClassWithMembers:
      case RecordType::ClassWithMembers:
      case RecordType::SystemClassWithMembersAndTypes:
      case RecordType::ClassWithMembersAndTypes: {
        const bool typed = type == RecordType::SystemClassWithMembersAndTypes ||
                           type == RecordType::ClassWithMembersAndTypes;
        const std::uint32_t meta = ReadClassInfo(id, typed);
        if (type == RecordType::ClassWithMembers || type == RecordType::ClassWithMembersAndTypes) ReadInt32();
        ReadClassValues(id, meta, depth);
        return id;
      }
      case RecordType::BinaryArray:
        return ReadBinaryArray(depth);
      case RecordType::ArraySinglePrimitive: {
        id = ReadInt32();
        const std::uint32_t length = ReadCount(1);
        const std::uint8_t prim = ReadByte();
        if (!ValidInlinePrimitive(prim)) Fail("bad primitive array type");
        for (std::uint32_t i = 0; i < length; ++i) ReadPrimitive(static_cast<PrimitiveType>(prim));
        Object o;
        o.kind = ObjectKind::Other;
        AddObject(id, o);
        return id;
      }
      case RecordType::ArraySingleObject:
      case RecordType::ArraySingleString: {
        id = ReadInt32();
        const std::int32_t length = ReadInt32();
        if (length < 0) Fail("negative array length");
        Object o;
        o.kind = ObjectKind::Array;
        o.length = static_cast<std::uint32_t>(length);
        o.elementType = type == RecordType::ArraySingleString ? BinaryType::String : BinaryType::Object;
        ReadArrayElements(o, depth);
        AddObject(id, o);
        return id;
      }
      default:
        Fail("not an object record");
    }
  }

  void ReadClassValues(std::int32_t id, std::uint32_t metaIndex, int depth) {
    const ClassMeta meta = metas_[metaIndex];
    if (meta.memberCount > Left()) Fail("count exceeds the message");
    Object o;
    o.kind = ObjectKind::Class;
    o.meta = metaIndex;
    o.first = static_cast<std::uint32_t>(values_.size());
    o.count = meta.memberCount;
    // Reserve this object's slots first: inline objects among its values
    // append their own values behind them.
    values_.resize(values_.size() + meta.memberCount);
    for (std::uint32_t i = 0; i < meta.memberCount; ++i) {
      const Member member = members_[meta.firstMember + i];  // a copy: inline objects grow members_
      Value v;
      if (member.type == BinaryType::Primitive) {
        v = ReadPrimitive(member.prim);
      } else {
        std::uint32_t nulls = 0;
        v = ReadValueRecord(depth, nulls, false);
      }
      values_[o.first + i] = v;
    }
    AddObject(id, o);
  }

  // Reads a member or element value record; null runs (arrays only) set `nulls`.
  Value ReadValueRecord(int depth, std::uint32_t& nulls, bool inArray) {
    for (;;) {
      const auto type = static_cast<RecordType>(ReadByte());
      Value v;
      switch (type) {
        case RecordType::BinaryLibrary:
          ReadLibrary();
          continue;
        case RecordType::MemberReference:
          v.kind = ValueKind::Reference;
          v.ref = ReadInt32();
          return v;
        case RecordType::ObjectNull:
          nulls = 1;
          return v;
        // Some writers put a run of one null where a member is null.
        case RecordType::ObjectNullMultiple256:
          nulls = ReadByte();
          if (!inArray && nulls != 1) Fail("null run outside an array");
          return v;
        case RecordType::ObjectNullMultiple: {
          const std::int32_t n = ReadInt32();
          if (n < 0) Fail("negative null count");
          nulls = static_cast<std::uint32_t>(n);
          if (!inArray && nulls != 1) Fail("null run outside an array");
          return v;
        }
        case RecordType::MemberPrimitiveTyped: {
          const std::uint8_t prim = ReadByte();
          if (!ValidInlinePrimitive(prim)) Fail("bad primitive type");
          return ReadPrimitive(static_cast<PrimitiveType>(prim));
        }
        default:
          if (!IsObjectRecord(type)) Fail("unexpected record as a value");
          v.kind = ValueKind::Reference;
          v.ref = ReadObjectRecord(type, depth + 1);
          return v;
      }
    }
  }

  std::int32_t ReadBinaryArray(int depth) {
    const std::int32_t id = ReadInt32();
    const std::uint8_t arrayType = ReadByte();
    if (arrayType > static_cast<std::uint8_t>(BinaryArrayType::RectangularOffset)) Fail("bad array type");
    const std::uint32_t rank = ReadCount(4);
    if (rank == 0) Fail("array of rank 0");
    std::int64_t total = 1;
    for (std::uint32_t i = 0; i < rank; ++i) {
      const std::int32_t n = ReadInt32();
      if (n < 0) Fail("negative array length");
      total *= n;
      if (total > std::numeric_limits<std::int32_t>::max()) Fail("array too large");
    }
    const bool offset = arrayType == static_cast<std::uint8_t>(BinaryArrayType::SingleOffset) ||
                        arrayType == static_cast<std::uint8_t>(BinaryArrayType::JaggedOffset) ||
                        arrayType == static_cast<std::uint8_t>(BinaryArrayType::RectangularOffset);
    bool zeroBased = true;
    if (offset) {
      for (std::uint32_t i = 0; i < rank; ++i) zeroBased = zeroBased && ReadInt32() == 0;
    }
    const std::uint8_t elementType = ReadByte();
    if (elementType > static_cast<std::uint8_t>(BinaryType::PrimitiveArray)) Fail("bad array element type");
    Object o;
    o.kind = ObjectKind::Array;
    o.length = static_cast<std::uint32_t>(total);
    o.elementType = static_cast<BinaryType>(elementType);
    PrimitiveType prim = PrimitiveType::Null;
    switch (o.elementType) {
      case BinaryType::Primitive:
      case BinaryType::PrimitiveArray: {
        const std::uint8_t t = ReadByte();
        if (!ValidInlinePrimitive(t)) Fail("bad primitive array type");
        prim = static_cast<PrimitiveType>(t);
        break;
      }
      case BinaryType::SystemClass:
        o.text = ReadString();
        break;
      case BinaryType::Class:
        o.text = ReadString();
        ReadInt32();
        break;
      default:
        break;
    }
    if (o.elementType == BinaryType::Primitive) {
      if (static_cast<std::uint64_t>(total) > Left()) Fail("count exceeds the message");
      for (std::int64_t i = 0; i < total; ++i) ReadPrimitive(prim);
      o.kind = ObjectKind::Other;  // no primitive arrays in the save graph
    } else {
      ReadArrayElements(o, depth);
    }
    // Only a plain one-dimensional, zero-based array can back a list.
    if (rank != 1 || !zeroBased || arrayType == static_cast<std::uint8_t>(BinaryArrayType::Jagged) ||
        arrayType == static_cast<std::uint8_t>(BinaryArrayType::JaggedOffset)) {
      o.kind = ObjectKind::Other;
    }
    AddObject(id, o);
    return id;
  }

  void ReadArrayElements(Object& o, int depth) {
    if (depth + 1 > kMaxDepth) Fail("objects nested too deeply");
    if (scratch_.size() <= static_cast<size_t>(depth)) scratch_.resize(static_cast<size_t>(depth) + 1);
    std::vector<Entry> local;
    local.swap(scratch_[static_cast<size_t>(depth)]);
    local.clear();
    std::int64_t index = 0;
    while (index < o.length) {
      std::uint32_t nulls = 0;
      const Value v = ReadValueRecord(depth, nulls, true);
      if (nulls > 0 || v.kind == ValueKind::Null) {
        if (nulls == 0) Fail("empty null run");
        if (nulls > o.length - index) Fail("null run past the array's end");
        index += nulls;
        continue;
      }
      local.push_back(Entry{static_cast<std::uint32_t>(index), v});
      ++index;
    }
    o.first = static_cast<std::uint32_t>(entries_.size());
    o.count = static_cast<std::uint32_t>(local.size());
    entries_.insert(entries_.end(), local.begin(), local.end());
    local.swap(scratch_[static_cast<size_t>(depth)]);
  }

  const std::uint8_t* p_;
  const std::uint8_t* end_;
  size_t size_;
  std::int32_t root_ = 0;
  std::vector<Member>& members_;
  std::vector<ClassMeta>& metas_;
  std::vector<std::pair<std::int32_t, std::uint32_t>>& metaIds_;
  std::unordered_map<std::int32_t, std::uint32_t>& metaMap_;
  size_t metaIndexed_ = 0;
  std::vector<Object>& objects_;
  std::vector<std::uint32_t>& denseIds_;
  std::vector<std::pair<std::int32_t, std::uint32_t>>& sparseIds_;
  std::vector<Value>& values_;
  std::vector<Entry>& entries_;
  std::vector<std::vector<Entry>>& scratch_;
};

bool ValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    // Eight ASCII bytes at a time: most texts are cell keys, words and dates.
    if (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        p += 8;
        continue;
      }
    }
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    size_t n;
    std::uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (static_cast<size_t>(end - p) <= n) return false;
    for (size_t i = 1; i <= n; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = cp << 6 | (p[i] & 0x3F);
    }
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    p += n + 1;
  }
  return true;
}

// Builds the save records from the parsed objects, checking every type on the
// way, by the records' field tables. The class graph has no loops (a record
// never holds a record of its own kind), so following references always ends;
// objects reached twice are built once and shared, as they were in the
// writer's graph.
//
// A record's constructor already made its nested records and lists; the first
// object read into such a member fills that one in place rather than building
// a new one and dropping the old. Only an untouched one qualifies: everything
// filled is also held by the memo, so its use count is above one.
class Builder {
 public:
  Builder(const Parser& parser, size_t inputSize, std::vector<std::shared_ptr<void>>& memo)
      : parser_(parser),
        memo_(memo),
        budget_(inputSize * 8 + 65536),
        copyBudget_(std::max<size_t>(kCopyFloor, inputSize * 64)) {
    memo_.assign(parser.ObjectCount(), nullptr);
    texts_.assign(parser.ObjectCount(), Text());
  }

  std::shared_ptr<SaveData> Root() {
    const Object& root = ClassObject(Reference(parser_.root()), kRecordKind<SaveData>);
    auto data = std::make_shared<SaveData>();
    Fill(root, *data);
    return data;
  }

 private:
  // Field codes of a list class: its place in kKnown plus one.
  enum : std::uint8_t { kItems = 1, kSize = 2 };

  static Value Reference(std::int32_t id) {
    Value v;
    v.kind = ValueKind::Reference;
    v.ref = id;
    return v;
  }

  void Spend(size_t n) {
    if (n > budget_) Fail("graph expands far beyond the message");
    budget_ -= n;
  }

  // Every distinct object is charged once against the budget of the message.
  // A text used again is one more holder of the same text in the record, 5
  // bytes on disk each: those uses draw on an allowance of their own, far
  // above what any real record repeats, that still keeps a hostile file from
  // growing without bound.
  static constexpr size_t kCopyFloor = 64 * 1024 * 1024;
  void SpendCopy(const Object& o) {
    const size_t n = o.text.size() + 32;
    if (n > copyBudget_) Fail("graph expands far beyond the message");
    copyBudget_ -= n;
  }

  const Object& Resolve(const Value& v) const {
    if (v.kind != ValueKind::Reference) Fail("expected an object");
    const Object* o = parser_.Find(v.ref);
    if (!o) Fail("reference to a missing object");
    return *o;
  }

  const Object& ClassObject(const Value& v, ClassKind kind) const {
    const Object& o = Resolve(v);
    if (o.kind != ObjectKind::Class || parser_.Meta(o).kind != kind) Fail("object of the wrong class");
    return o;
  }

  // The text of a string object, checked and made once; a later use of the
  // same object holds the same text.
  [[gnu::always_inline]] const Text& TextOf(const Value& v) {
    const Object& o = Resolve(v);
    if (o.kind != ObjectKind::String) Fail("expected a string");
    Text& text = texts_[parser_.IndexOf(&o)];
    if (text) {
      SpendCopy(o);
      return text;
    }
    if (!ValidUtf8(o.text)) Fail("string is not UTF-8");
    Spend(o.text.size() + 32);
    text = Text(o.text);
    return text;
  }

  struct ListView {
    const Object* items = nullptr;  // null for a list with no backing array
    std::uint32_t size = 0;
    bool dense = true;  // every element below the size is present
  };

  // The backing array and size of a list object, checked against each other.
  const Object& ListObject(const Value& v, ClassKind kind) const {
    const Object& list = Resolve(v);
    if (list.kind != ObjectKind::Class || parser_.Meta(list).kind != kind) {
      Fail("object is not a list of the expected type");
    }
    return list;
  }

  // `element` empty: a list of texts.
  ListView ListOf(const Object& list, std::string_view element) const {
    const ClassMeta& meta = parser_.Meta(list);
    const Value* items = nullptr;
    const Value* size = nullptr;
    for (std::uint32_t i = 0; i < meta.memberCount; ++i) {
      const std::uint8_t field = parser_.MemberAt(meta, i).field;
      if (field == kItems && !items) items = &parser_.ValueAt(list, i);
      else if (field == kSize && !size) size = &parser_.ValueAt(list, i);
    }
    if (!items || !size) Fail("list without _items or _size");
    ListView view;
    int n = 0;
    Read(n, *size);
    if (n < 0) Fail("negative list size");
    view.size = static_cast<std::uint32_t>(n);
    if (items->kind == ValueKind::Null) {
      if (n != 0) Fail("list without a backing array");
      return view;
    }
    const Object& array = Resolve(*items);
    if (array.kind != ObjectKind::Array) Fail("list backing is not an array");
    const bool typeOk = element.empty() ? array.elementType == BinaryType::String
                                        : (array.elementType == BinaryType::Class ||
                                           array.elementType == BinaryType::SystemClass) &&
                                              array.text == element;
    if (!typeOk) Fail("list backing array of the wrong type");
    if (view.size > array.length) Fail("list longer than its backing array");
    // Entries are in ascending places, so the one at size-1 being there
    // means none below it is missing.
    view.dense = view.size == 0 ||
                 (array.count >= view.size && parser_.EntryAt(array, view.size - 1).index == view.size - 1);
    view.items = &array;
    return view;
  }

  // `out` becomes the list `v` names; a null list reads as an empty one.
  template <class T>
  static void Empty(SharedList<T>& out) {
    if (out.use_count() == 1) out->clear();
    else out = NewList<T>();
  }

  // --- one member value, by the member's type --------------------------------

  static void Read(int& out, const Value& v) {
    if (v.kind != ValueKind::Primitive || v.prim != PrimitiveType::Int32) Fail("expected an Int32");
    out = static_cast<int>(v.num);
  }
  static void Read(bool& out, const Value& v) {
    if (v.kind != ValueKind::Primitive || v.prim != PrimitiveType::Boolean) Fail("expected a Boolean");
    out = v.num != 0;
  }

  void Read(Text& out, const Value& v) {
    if (v.kind == ValueKind::Null) {
      out.reset();
      return;
    }
    out = TextOf(v);
  }

  // A list of texts; a text inside it may be none.
  void Read(TextList& out, const Value& v) {
    if (v.kind == ValueKind::Null) return Empty(out);
    const Object& list = ListObject(v, kTextListKind);  // type first: the memo slot holds that type
    auto& slot = memo_[parser_.IndexOf(&list)];
    if (slot) {
      out = std::static_pointer_cast<std::vector<Text>>(slot);
      return;
    }
    const ListView view = ListOf(list, {});
    Spend(static_cast<size_t>(view.size) * 8);
    Empty(out);
    if (view.dense) {
      out->reserve(view.size);
      for (std::uint32_t i = 0; i < view.size; ++i) out->push_back(TextOf(parser_.EntryAt(*view.items, i).value));
    } else {
      out->resize(view.size);
      for (std::uint32_t i = 0; i < view.items->count; ++i) {
        const Entry& e = parser_.EntryAt(*view.items, i);
        if (e.index >= view.size) break;
        (*out)[e.index] = TextOf(e.value);
      }
    }
    slot = out;
  }

  template <class R>
  void Read(SharedList<std::shared_ptr<R>>& out, const Value& v) {
    if (v.kind == ValueKind::Null) return Empty(out);
    const Object& list = ListObject(v, kListKind<R>);
    const std::uint32_t index = parser_.IndexOf(&list);
    if (memo_[index]) {
      out = std::static_pointer_cast<std::vector<std::shared_ptr<R>>>(memo_[index]);
      return;
    }
    const ListView view = ListOf(list, RecordInfo<R>::binaryName);
    if (!view.dense) Fail("null element in a list");
    Spend(static_cast<size_t>(view.size) * 16);
    Empty(out);
    out->resize(view.size);
    for (std::uint32_t i = 0; i < view.size; ++i) Read((*out)[i], parser_.EntryAt(*view.items, i).value);
    memo_[index] = out;
  }

  // `out` becomes the record `v` names; a null one gets the constructor's values.
  template <class R>
  void Read(std::shared_ptr<R>& out, const Value& v) {
    if (v.kind == ValueKind::Null) {
      if (out.use_count() != 1) out = NewRecord<R>();
      return;
    }
    const Object& o = ClassObject(v, kRecordKind<R>);
    const std::uint32_t index = parser_.IndexOf(&o);
    if (memo_[index]) {
      out = std::static_pointer_cast<R>(memo_[index]);
      return;
    }
    Spend(sizeof(R) + 32);
    if (out.use_count() != 1) out = NewRecord<R>();
    Fill(o, *out);
    memo_[index] = out;
  }

  // The members of `o` into the fields of `r`; field codes follow R's table.
  template <class R>
  void Fill(const Object& o, R& r) {
    const ClassMeta& meta = parser_.Meta(o);
    for (std::uint32_t i = 0; i < meta.memberCount; ++i) {
      const std::uint8_t field = parser_.MemberAt(meta, i).field;
      if (field != 0) ReadField(r, field, parser_.ValueAt(o, i), std::make_index_sequence<kFieldCount<R>>{});
    }
  }

  template <class R, size_t... I>
  void ReadField(R& r, std::uint8_t field, const Value& v, std::index_sequence<I...>) {
    (void)((field == I + 1 && (Read(r.*std::get<I>(RecordInfo<R>::fields).member, v), true)) || ...);
  }

  const Parser& parser_;
  std::vector<std::shared_ptr<void>>& memo_;
  size_t budget_;
  size_t copyBudget_;
  std::vector<Text> texts_;  // by object: the text a string object was read as
};

}  // namespace

std::shared_ptr<SaveData> DecodeSaveData(std::string_view bytes) {
  TablesLease tables;
  Parser parser(bytes, *tables);
  parser.Parse();
  Builder builder(parser, bytes.size(), (*tables).memo);
  return builder.Root();
}

std::string DecodeStringMessage(std::string_view bytes) {
  TablesLease tables;
  Parser parser(bytes, *tables);
  parser.Parse();
  const Object* root = parser.Find(parser.root());
  if (!root) Fail("root object missing");
  if (root->kind != ObjectKind::String) Fail("root is not a string");
  if (!ValidUtf8(root->text)) Fail("string is not UTF-8");
  return std::string(root->text);
}

}  // namespace kelvash::serialization::nrbf
