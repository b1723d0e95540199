#pragma once
// A text of the saved record, which may be none.
//
// Equal texts share one immutable copy: a record holds the same cell keys,
// words and hints in many lists, and the save writer knows a text it has
// already written by that copy alone, without looking it up by value. A Text
// reads like std::optional<std::string> (has_value, *, ->, value_or); it is
// changed only by assigning a whole new text to it. Copies are cheap and may
// be made and dropped on any thread.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvash::serialization {

class TextPool;
namespace nrbf {
class TextMarks;
}

class Text {
 public:
  Text() noexcept = default;
  // Made from a text's bytes without a cast, as an optional string is.
  Text(std::nullopt_t) noexcept {}
  Text(std::string_view s) : node_(Intern(s)) {}
  Text(const std::string& s) : Text(std::string_view(s)) {}
  Text(const char* s) : Text(std::string_view(s)) {}
  Text(const std::optional<std::string>& s) : node_(s ? Intern(*s) : nullptr) {}

  Text(const Text& other) noexcept : node_(other.node_) { Retain(node_); }
  Text(Text&& other) noexcept : node_(other.node_) { other.node_ = nullptr; }
  Text& operator=(const Text& other) noexcept {
    Retain(other.node_);
    Release(node_);
    node_ = other.node_;
    return *this;
  }
  Text& operator=(Text&& other) noexcept {
    if (this != &other) {
      Release(node_);
      node_ = other.node_;
      other.node_ = nullptr;
    }
    return *this;
  }
  Text& operator=(std::nullopt_t) noexcept {
    reset();
    return *this;
  }
  ~Text() { Release(node_); }

  bool has_value() const noexcept { return node_ != nullptr; }
  explicit operator bool() const noexcept { return node_ != nullptr; }
  // Only for a text that is there, as with an optional.
  const std::string& operator*() const noexcept { return node_->text; }
  const std::string* operator->() const noexcept { return &node_->text; }
  // Throws std::bad_optional_access for no text.
  const std::string& value() const;
  std::string value_or(std::string_view fallback) const {
    return node_ ? node_->text : std::string(fallback);
  }
  void reset() noexcept {
    Release(node_);
    node_ = nullptr;
  }

  // Equal texts are one copy, so two texts compare by it.
  friend bool operator==(const Text& a, const Text& b) noexcept { return a.node_ == b.node_; }
  friend bool operator==(const Text& a, std::nullopt_t) noexcept { return !a.node_; }
  friend bool operator==(const Text& a, std::string_view b) noexcept { return a.node_ && a.node_->text == b; }
  friend bool operator==(const Text& a, const std::string& b) noexcept { return a == std::string_view(b); }
  friend bool operator==(const Text& a, const char* b) noexcept { return a == std::string_view(b); }
  friend bool operator==(const Text& a, const std::optional<std::string>& b) noexcept {
    return b ? a == std::string_view(*b) : !a.node_;
  }

  // How many distinct texts exist in the process (for tests).
  static size_t DistinctCount();

 private:
  friend class TextPool;
  friend class nrbf::TextMarks;

  // One cache line each, in blocks, in the order the texts were first made:
  // a record's texts are read close together.
  struct alignas(64) Node {
    Node(std::string_view s, size_t h) : text(s), hash(h) {}
    // The save writer's marks: the message the text was last written to and
    // its object id there. Only the writer reads or changes them, one message
    // at a time.
    std::uint64_t message = 0;
    std::int32_t id = 0;
    std::atomic<std::uint32_t> refs{1};
    const std::string text;
    const size_t hash;
  };

  static Node* Intern(std::string_view s);
  static void Retain(Node* n) noexcept {
    if (n) n->refs.fetch_add(1, std::memory_order_relaxed);
  }
  static void Release(Node* n) noexcept {
    if (!n) return;
    std::uint32_t refs = n->refs.load(std::memory_order_relaxed);
    while (refs > 1)
      if (n->refs.compare_exchange_weak(refs, refs - 1, std::memory_order_acq_rel, std::memory_order_relaxed)) return;
    ReleaseLast(n);
  }
  static void ReleaseLast(Node* n) noexcept;

  Node* node_ = nullptr;
};

}  // namespace kelvash::serialization
