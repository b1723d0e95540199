#include "kelvash/serialization/nrbf_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "kelvash/serialization/internal/nrbf_format.h"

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

// The member type information of a field, by the field's type.
MemberSpec MemberOf(std::string_view name, const Text*) { return {name, BinaryType::String}; }
MemberSpec MemberOf(std::string_view name, const int*) { return {name, BinaryType::Primitive, PrimitiveType::Int32}; }
MemberSpec MemberOf(std::string_view name, const bool*) { return {name, BinaryType::Primitive, PrimitiveType::Boolean}; }
MemberSpec MemberOf(std::string_view name, const TextList*) {
  return {name, BinaryType::SystemClass, PrimitiveType::Null, ListName(kStringTypeName, kSystemLibraryName)};
}
template <class R>
MemberSpec MemberOf(std::string_view name, const std::shared_ptr<R>*) {
  return {name, BinaryType::Class, PrimitiveType::Null, std::string(RecordInfo<R>::binaryName)};
}
template <class R>
MemberSpec MemberOf(std::string_view name, const SharedList<std::shared_ptr<R>>*) {
  return {name, BinaryType::SystemClass, PrimitiveType::Null, ListName(RecordInfo<R>::binaryName, kLibraryName)};
}

// Class descriptions, built once per class from the field tables.
template <class R>
const std::string& RecordBody() {
  static const std::string body = [] {
    std::vector<MemberSpec> members;
    ForEachField<R>([&](const auto& field) {
      members.push_back(MemberOf(field.name, static_cast<const typename std::decay_t<decltype(field)>::Type*>(nullptr)));
    });
    return ClassBody(RecordInfo<R>::binaryName, members, false);
  }();
  return body;
}

std::vector<MemberSpec> ListMembers(MemberSpec items) {
  const MemberSpec size{"_size", BinaryType::Primitive, PrimitiveType::Int32};
  const MemberSpec version{"_version", BinaryType::Primitive, PrimitiveType::Int32};
  return {std::move(items), size, version};
}

const std::string& TextListBody() {
  static const std::string body =
      ClassBody(ListName(kStringTypeName, kSystemLibraryName), ListMembers({"_items", BinaryType::StringArray}), true);
  return body;
}

template <class R>
const std::string& RecordListBody() {
  static const std::string body = ClassBody(
      ListName(RecordInfo<R>::binaryName, kLibraryName),
      ListMembers({"_items", BinaryType::Class, PrimitiveType::Null, std::string(RecordInfo<R>::binaryName) + "[]"}),
      true);
  return body;
}

// A BinaryArray record of R after its id, before the elements; the length
// (at kArrayLengthAt) is patched per array.
constexpr size_t kArrayLengthAt = 5;
template <class R>
const std::string& RecordArrayHead() {
  static const std::string head = [] {
    std::string out;
    PutByte(out, static_cast<std::uint8_t>(BinaryArrayType::Single));
    PutInt32(out, 1);     // rank
    out.append(4, '\0');  // length
    PutByte(out, static_cast<std::uint8_t>(BinaryType::Class));
    PutString(out, RecordInfo<R>::binaryName);
    PutInt32(out, kLibraryId);
    return out;
  }();
  return head;
}

// Places of the classes in the writer's table of ids: each record class, the
// list of texts, the list of each record class.
template <class R>
constexpr int kRecordSlot = kRecordIndex<R>;
constexpr int kTextListSlot = kRecordCount;
template <class R>
constexpr int kListSlot = kRecordCount + 1 + kRecordIndex<R>;
constexpr int kClassSlots = 2 * kRecordCount + 1;
// Places of the shared empty arrays: texts, then each record class.
constexpr int kTextArraySlot = 0;
template <class R>
constexpr int kRecordArraySlot = 1 + kRecordIndex<R>;

// --- the writer ----------------------------------------------------------------

// A short copy in whole loads (overlapping ones), never a call
// for the handful of bytes most texts have.
inline void CopySmall(char* to, const char* from, size_t n) {
  if (n > 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    std::uint64_t a, b;
    std::memcpy(&a, from, 8);
    std::memcpy(&b, from + n - 8, 8);
    std::memcpy(to, &a, 8);
    std::memcpy(to + n - 8, &b, 8);
  } else if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, from, 4);
    std::memcpy(&b, from + n - 4, 4);
    std::memcpy(to, &a, 4);
    std::memcpy(to + n - 4, &b, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

// A BinaryObjectString record: its type, its id, the length, the bytes.
constexpr size_t kStringIdAt = 1;
constexpr size_t kStringLengthAt = 5;

}  // namespace

// Equal texts are one string object in the message: a later use is a
// MemberReference to the first. Equal texts are also one shared copy in the
// record, so the writer marks that copy with the message it is writing and
// the id it gave it, and knows a text met again by the mark alone. Messages
// are numbered; one is written at a time in the process, as the marks are
// shared by every record.
class TextMarks {
 public:
  using Node = Text::Node;

  static Node* Of(const Text& t) { return t.node_; }

  // Opens the next message; nothing written before is known in it.
  TextMarks() : lock_(Mutex()) { message_ = ++Last(); }

  std::uint64_t message() const { return message_; }

  // The id `node` has in `message`, or 0 after giving it `id` there. Static,
  // so that a loop can keep the message number in a register.
  static std::int32_t FindOrAdd(Node* node, std::uint64_t message, std::int32_t id) {
    if (node->message == message) return node->id;
    node->message = message;
    node->id = id;
    return 0;
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::uint64_t& Last() {
    static std::uint64_t last = 0;
    return last;
  }

  std::lock_guard<std::mutex> lock_;
  std::uint64_t message_;
};

namespace {

// Objects already given an id, by address: open addressing, one allocation.
class ObjectTable {
 public:
  ObjectTable() : slots_(64) {}

  // The id `object` was given, or 0 after remembering `id` for it.
  std::int32_t FindOrAdd(const void* object, std::int32_t id) {
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    const size_t mask = slots_.size() - 1;
    for (size_t i = Hash(object) & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.id == 0) {
        slot = Slot{object, id};
        ++used_;
        return 0;
      }
      if (slot.object == object) return slot.id;
    }
  }

 private:
  struct Slot {
    const void* object = nullptr;
    std::int32_t id = 0;
  };

  static size_t Hash(const void* p) {
    const std::uint64_t h = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)) * 0x9E3779B97F4A7C15ULL;
    return static_cast<size_t>(h ^ (h >> 32));
  }

  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.id == 0) continue;
      size_t i = Hash(s.object) & mask;
      while (slots_[i].id != 0) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  size_t used_ = 0;
};

// What one save leaves for the next on the same thread: the size of the last
// message and the buffer the messages to be written to a file are made in.
struct WriterScratch {
  size_t lastSize = 4096;
  std::string buffer;
};

class Writer {
 public:
  // The message is written to the start of `out`, which keeps its size or
  // grows (a buffer used again is not filled with zeros first).
  Writer(WriterScratch& scratch, std::string& out) : out_(out), scratch_(scratch) {}

  // The message's length.
  size_t Write(const SaveData& data) {
    // Room for a message like the last one, so it is written without
    // regrowing; a buffer much larger than that is given back.
    if (out_.size() > 4 * scratch_.lastSize) std::string().swap(out_);
    if (out_.size() < scratch_.lastSize) out_.resize(scratch_.lastSize);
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
    queue_.push_back(Pending{&Writer::WriteRecord<SaveData>, kRootId, &data});
    // Breadth-first: each object's record names the objects it holds, which
    // follow as records of their own.
    for (size_t head = 0; head < queue_.size(); ++head) {
      const Pending p = queue_[head];
      (this->*p.write)(p);
    }
    Byte(static_cast<std::uint8_t>(RecordType::MessageEnd));
    scratch_.lastSize = std::max<size_t>(4096, used_ + used_ / 8);
    return used_;
  }

 private:
  struct Pending;
  using WriteFn = void (Writer::*)(const Pending&);
  // An object that has its id and waits for its record.
  struct Pending {
    WriteFn write;
    std::int32_t id;
    const void* object;  // null for a shared empty array
  };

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
  static void PutInt32At(char* at, std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    at[0] = static_cast<char>(u);
    at[1] = static_cast<char>(u >> 8);
    at[2] = static_cast<char>(u >> 16);
    at[3] = static_cast<char>(u >> 24);
  }
  void Int32(std::int32_t v) { PutInt32At(Room(4), v); }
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

  // The class description the first time, a ClassWithId after that.
  void ClassHeader(int slot, std::int32_t id, const std::string& (*body)(), bool system) {
    if (metaId_[slot] != 0) {
      Byte(static_cast<std::uint8_t>(RecordType::ClassWithId));
      Int32(id);
      Int32(metaId_[slot]);
      return;
    }
    metaId_[slot] = id;
    Byte(static_cast<std::uint8_t>(system ? RecordType::SystemClassWithMembersAndTypes
                                          : RecordType::ClassWithMembersAndTypes));
    Int32(id);
    Append(body());
  }

  void Null() { Byte(static_cast<std::uint8_t>(RecordType::ObjectNull)); }

  void Reference(std::int32_t id) {
    Byte(static_cast<std::uint8_t>(RecordType::MemberReference));
    Int32(id);
  }

  void String(TextMarks::Node* node) {
    const std::int32_t id = nextId_;
    if (const std::int32_t seen = TextMarks::FindOrAdd(node, marks_.message(), id)) {
      Reference(seen);
      return;
    }
    ++nextId_;
    const std::string_view s = node->text;
    if (s.size() < 0x80) {
      char* to = Room(kStringLengthAt + 1 + s.size());
      to[0] = static_cast<char>(RecordType::BinaryObjectString);
      PutInt32At(to + kStringIdAt, id);
      to[kStringLengthAt] = static_cast<char>(s.size());
      CopySmall(to + kStringLengthAt + 1, s.data(), s.size());
      return;
    }
    Byte(static_cast<std::uint8_t>(RecordType::BinaryObjectString));
    Int32(id);
    Str(s);
  }

  // A member holding an object: a reference now, the object's record later.
  // The same object held twice is written once.
  void Object(WriteFn write, const void* object) {
    if (!object) {
      Null();
      return;
    }
    const std::int32_t id = nextId_;
    if (const std::int32_t seen = objects_.FindOrAdd(object, id)) {
      Reference(seen);
      return;
    }
    ++nextId_;
    queue_.push_back(Pending{write, id, object});
    Reference(id);
  }

  // A list's backing array; all empty lists of one element type share one
  // zero-length array.
  void Items(int emptySlot, WriteFn write, const void* list, bool empty) {
    if (empty) {
      if (emptyArray_[emptySlot] == 0) {
        emptyArray_[emptySlot] = nextId_++;
        queue_.push_back(Pending{write, emptyArray_[emptySlot], nullptr});
      }
      Reference(emptyArray_[emptySlot]);
      return;
    }
    const std::int32_t id = nextId_++;
    queue_.push_back(Pending{write, id, list});
    Reference(id);
  }

  // --- one field value, by the field's type ----------------------------------

  void Put(const kelvash::serialization::Text& t) {
    if (TextMarks::Node* node = TextMarks::Of(t)) String(node);
    else Null();
  }
  void Put(int v) { Int32(v); }
  void Put(bool v) { Byte(v ? 1 : 0); }
  void Put(const TextList& list) { Object(&Writer::WriteTextList, list.get()); }
  template <class R>
  void Put(const std::shared_ptr<R>& record) {
    Object(&Writer::WriteRecord<R>, record.get());
  }
  template <class R>
  void Put(const SharedList<std::shared_ptr<R>>& list) {
    Object(&Writer::WriteRecordList<R>, list.get());
  }

  // --- one object's record -----------------------------------------------------

  template <class R>
  void WriteRecord(const Pending& p) {
    const R& record = *static_cast<const R*>(p.object);
    ClassHeader(kRecordSlot<R>, p.id, &RecordBody<R>, false);
    ForEachField<R>([&](const auto& field) { Put(record.*field.member); });
  }

  void WriteTextList(const Pending& p) {
    const auto& list = *static_cast<const std::vector<kelvash::serialization::Text>*>(p.object);
    ClassHeader(kTextListSlot, p.id, &TextListBody, true);
    Items(kTextArraySlot, &Writer::WriteTextArray, p.object, list.empty());
    ListSize(list.size());
  }

  template <class R>
  void WriteRecordList(const Pending& p) {
    const auto& list = *static_cast<const std::vector<std::shared_ptr<R>>*>(p.object);
    ClassHeader(kListSlot<R>, p.id, &RecordListBody<R>, true);
    Items(kRecordArraySlot<R>, &Writer::WriteRecordArray<R>, p.object, list.empty());
    ListSize(list.size());
  }

  void ListSize(size_t size) {
    Int32(static_cast<std::int32_t>(size));
    Int32(static_cast<std::int32_t>(size));  // _version: any value serves
  }

  void WriteTextArray(const Pending& p) {
    const auto* list = static_cast<const std::vector<kelvash::serialization::Text>*>(p.object);
    Byte(static_cast<std::uint8_t>(RecordType::ArraySingleString));
    Int32(p.id);
    Int32(list ? static_cast<std::int32_t>(list->size()) : 0);
    if (!list) return;
    // One walk, with the cursor into the message and the next id in locals:
    // every byte stored could otherwise change them, as far as the compiler
    // knows, and they would be read again after each store. A text's shared
    // copy is asked for ahead of its turn: a record saved is mostly cold (the
    // disk's flush of the last save came between), and the copies of a
    // list's texts need not be next to each other.
    constexpr size_t kAhead = 16;
    const Text* texts = list->data();
    const size_t n = list->size();
    const std::uint64_t message = marks_.message();
    char* out = data_ + used_;
    char* end = data_ + end_;
    std::int32_t nextId = nextId_;
    const auto save = [&] {
      used_ = static_cast<size_t>(out - data_);
      nextId_ = nextId;
    };
    const auto load = [&] {
      out = data_ + used_;
      end = data_ + end_;
      nextId = nextId_;
    };
    for (size_t i = 0; i < n && i < kAhead; ++i) __builtin_prefetch(TextMarks::Of(texts[i]));
    for (size_t i = 0; i < n; ++i) {
      if (i + kAhead < n) __builtin_prefetch(TextMarks::Of(texts[i + kAhead]));
      TextMarks::Node* node = TextMarks::Of(texts[i]);
      if (!node) {
        if (out != end) {
          *out++ = static_cast<char>(RecordType::ObjectNull);
        } else {
          save();
          Null();
          load();
        }
        continue;
      }
      const std::string_view s = node->text;
      // The common case here, anything else (a long text, a full buffer)
      // through the general path.
      if (s.size() >= 0x80 || static_cast<size_t>(end - out) < kStringLengthAt + 1 + s.size()) {
        save();
        String(node);
        load();
      } else if (const std::int32_t seen = TextMarks::FindOrAdd(node, message, nextId)) {
        out[0] = static_cast<char>(RecordType::MemberReference);
        PutInt32At(out + 1, seen);
        out += 5;
      } else {
        out[0] = static_cast<char>(RecordType::BinaryObjectString);
        PutInt32At(out + kStringIdAt, nextId++);
        out[kStringLengthAt] = static_cast<char>(s.size());
        CopySmall(out + kStringLengthAt + 1, s.data(), s.size());
        out += kStringLengthAt + 1 + s.size();
      }
    }
    save();
  }

  template <class R>
  void WriteRecordArray(const Pending& p) {
    const auto* list = static_cast<const std::vector<std::shared_ptr<R>>*>(p.object);
    const std::int32_t length = list ? static_cast<std::int32_t>(list->size()) : 0;
    Byte(static_cast<std::uint8_t>(RecordType::BinaryArray));
    Int32(p.id);
    const size_t at = used_;
    Append(RecordArrayHead<R>());
    const auto u = static_cast<std::uint32_t>(length);
    data_[at + kArrayLengthAt] = static_cast<char>(u);
    data_[at + kArrayLengthAt + 1] = static_cast<char>(u >> 8);
    data_[at + kArrayLengthAt + 2] = static_cast<char>(u >> 16);
    data_[at + kArrayLengthAt + 3] = static_cast<char>(u >> 24);
    if (list) {
      for (const auto& r : *list) Put(r);
    }
  }

  std::string& out_;
  char* data_ = nullptr;
  size_t end_ = 0;
  size_t used_ = 0;
  std::vector<Pending> queue_;
  ObjectTable objects_;
  TextMarks marks_;
  WriterScratch& scratch_;
  std::int32_t metaId_[kClassSlots] = {};
  std::int32_t emptyArray_[1 + kRecordCount] = {};
  std::int32_t nextId_ = kFirstObjectId;
};

}  // namespace

namespace {
WriterScratch& Scratch() {
  thread_local WriterScratch scratch;
  return scratch;
}
}  // namespace

std::string EncodeSaveData(const SaveData& data) {
  std::string out;
  out.resize(Writer(Scratch(), out).Write(data));
  return out;
}

std::string_view EncodeSaveDataInPlace(const SaveData& data) {
  WriterScratch& scratch = Scratch();
  const size_t size = Writer(scratch, scratch.buffer).Write(data);
  return {scratch.buffer.data(), size};  // after the write: it may have moved the buffer
}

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
