#include "kelvash/serialization/text.h"

#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

namespace kelvash::serialization {

// Every text some Text holds, once: a table by the texts' bytes (open
// addressing, linear probing) over nodes kept in blocks. A node leaves only
// under the lock, so a text being looked up is never one that is going away.
class TextPool {
 public:
  using Node = Text::Node;

  std::mutex mutex;

  Node* Find(std::string_view s, size_t hash) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = hash & Mask();; i = (i + 1) & Mask()) {
      Node* n = slots_[i];
      if (!n) return nullptr;
      if (n->hash == hash && n->text == s) return n;
    }
  }

  Node* Add(std::string_view s, size_t hash) {
    if ((used_ + 1) * 2 > slots_.size()) Grow();
    Node* n = new (Cell()) Node(s, hash);
    Place(n);
    ++used_;
    return n;
  }

  void Remove(Node* n) {
    size_t i = n->hash & Mask();
    while (slots_[i] != n) i = (i + 1) & Mask();
    // Backward shift: a later node of the same run moves into the gap when
    // its home is not between the gap and it.
    for (size_t j = (i + 1) & Mask(); slots_[j]; j = (j + 1) & Mask()) {
      const size_t home = slots_[j]->hash & Mask();
      const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
      if (stays) continue;
      slots_[i] = slots_[j];
      i = j;
    }
    slots_[i] = nullptr;
    --used_;
    n->~Node();
    auto* cell = reinterpret_cast<FreeCell*>(n);
    cell->next = free_;
    free_ = cell;
  }

  size_t size() const { return used_; }

  static size_t Hash(std::string_view s) { return std::hash<std::string_view>()(s); }

 private:
  struct FreeCell {
    FreeCell* next;
  };
  static constexpr size_t kBlockNodes = 1024;

  size_t Mask() const { return slots_.size() - 1; }

  void Place(Node* n) {
    size_t i = n->hash & Mask();
    while (slots_[i]) i = (i + 1) & Mask();
    slots_[i] = n;
  }

  void Grow() {
    std::vector<Node*> old(slots_.empty() ? 64 : slots_.size() * 2, nullptr);
    old.swap(slots_);
    for (Node* n : old)
      if (n) Place(n);
  }

  // Room for one node: a freed one, else the next of the newest block.
  void* Cell() {
    if (free_) {
      FreeCell* cell = free_;
      free_ = cell->next;
      return cell;
    }
    if (blocks_.empty() || blockUsed_ == kBlockNodes) {
      blocks_.emplace_back(static_cast<Node*>(::operator new(sizeof(Node) * kBlockNodes, std::align_val_t{alignof(Node)})));
      blockUsed_ = 0;
    }
    return blocks_.back().get() + blockUsed_++;
  }

  struct BlockFree {
    void operator()(Node* block) const { ::operator delete(block, std::align_val_t{alignof(Node)}); }
  };

  std::vector<Node*> slots_;
  size_t used_ = 0;
  std::vector<std::unique_ptr<Node, BlockFree>> blocks_;
  size_t blockUsed_ = 0;
  FreeCell* free_ = nullptr;
};

namespace {

// Made once and never destroyed: texts held by objects destroyed at exit
// still go back to it.
TextPool& ThePool() {
  static auto* pool = new TextPool;
  return *pool;
}

}  // namespace

const std::string& Text::value() const {
  if (!node_) throw std::bad_optional_access();
  return node_->text;
}

Text::Node* Text::Intern(std::string_view s) {
  const size_t hash = TextPool::Hash(s);
  TextPool& pool = ThePool();
  std::lock_guard lock(pool.mutex);
  if (Node* node = pool.Find(s, hash)) {
    node->refs.fetch_add(1, std::memory_order_relaxed);
    return node;
  }
  return pool.Add(s, hash);
}

void Text::ReleaseLast(Node* n) noexcept {
  TextPool& pool = ThePool();
  std::lock_guard lock(pool.mutex);
  // Under the lock nobody can find the node and take it again: if this was
  // the last holder, it goes.
  if (n->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) pool.Remove(n);
}

size_t Text::DistinctCount() {
  TextPool& pool = ThePool();
  std::lock_guard lock(pool.mutex);
  return pool.size();
}

}  // namespace kelvash::serialization
