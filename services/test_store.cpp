/*
 * Sells catalogue products for no money and keeps unfinished purchases in a JSON ledger. Buy opens
 * the dialog, whose answer comes back through Confirm or Cancel; Confirm writes the ledger and
 * then posts a delivery, and the purchase stays pending until Finish removes it. pending_ holds
 * the ledger's entries after a lazy first read, so the public methods that use it call LoadLedger
 * first. Outcomes reach the game through tasks on the world's main thread, which hold the store
 * weakly.
 */
#include "services/test_store.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>
#include <system_error>

#include "engine/atomic_file.h"
#include "engine/graphics.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/main_thread.h"
#include "engine/ui_builder.h"
#include "engine/world.h"
#include "services/dialog_look.h"

namespace services::purchases {
namespace {

// 1 << 20 is 1,048,576 bytes, the limit passed for both the catalogue and the ledger.
constexpr std::size_t kMaxFileBytes = 1 << 20;

std::string Stamp() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  // Eight digits, a dash and six digits make 15 characters, so the result and its terminator fit
  // the 32 bytes.
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

// The key names are the ledger's format and must match those FromJson reads, or purchases saved
// earlier would no longer load.
nlohmann::json ToJson(const Purchase& p) {
  return {{"transaction", p.transactionId},
          {"product", p.product.id},
          {"payout", p.product.payout},
          {"price", p.product.price}};
}

// Throws on anything that is not a ledger entry.
Purchase FromJson(const nlohmann::json& j) {
  Purchase p;
  p.transactionId = j.at("transaction").get<std::string>();
  p.product.id = j.at("product").get<std::string>();
  p.product.payout = j.at("payout").get<double>();
  // The price is optional, unlike the three fields read with at(): an entry without one loads with
  // an empty price, while a price that is not a string still throws.
  p.product.price = j.value("price", std::string());
  if (p.transactionId.empty() || p.product.id.empty() || !std::isfinite(p.product.payout))
    throw std::invalid_argument("incomplete entry");
  return p;
}

}  // namespace

std::vector<Product> LoadCatalogue(const std::filesystem::path& file) {
  std::vector<Product> products;
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(engine::ReadRegularFile(file, kMaxFileBytes));
  } catch (const std::exception& e) {
    engine::Log::Error("Store catalogue " + file.string() + " cannot be read: " + e.what());
    return products;
  }
  if (!doc.is_object() || !doc.contains("products") || !doc["products"].is_array()) {
    engine::Log::Error("Store catalogue " + file.string() + " has no list of products");
    return products;
  }
  for (const auto& entry : doc["products"]) {
    Product p;
    if (entry.is_object() && entry.contains("id") && entry["id"].is_string() && entry.contains("payout") &&
        entry["payout"].is_number()) {
      p.id = entry["id"].get<std::string>();
      p.payout = entry["payout"].get<double>();
      if (entry.contains("price") && entry["price"].is_string()) p.price = entry["price"].get<std::string>();
    }
    // An entry that failed the type checks above arrives with an empty id, so this one test
    // rejects it as well. !(payout > 0) is also true for NaN, which payout <= 0 would let through.
    if (p.id.empty() || !(p.payout > 0) || !std::isfinite(p.payout)) {
      engine::Log::Error("Store catalogue " + file.string() + ": an entry without an id or a positive payout: " +
                         entry.dump());
      continue;
    }
    products.push_back(std::move(p));
  }
  return products;
}

TestStore::TestStore(std::vector<Product> catalogue, std::filesystem::path ledgerFile)
    : catalogue_(std::move(catalogue)), ledgerFile_(std::move(ledgerFile)) {}

// The first match wins: of two entries with the same id, the later one stays in the list but
// cannot be bought. The pointer leads into catalogue_, so it holds only while that vector is left
// unchanged.
const Product* TestStore::Find(const std::string& id) const {
  for (const auto& p : catalogue_)
    if (p.id == id) return &p;
  return nullptr;
}

void TestStore::LoadLedger() {
  if (loaded_) return;
  // Set before the read, so a ledger that fails to load is tried and logged once, and the store
  // goes on with an empty pending_.
  loaded_ = true;
  std::error_code ec;
  if (!std::filesystem::exists(ledgerFile_, ec)) return;
  std::string bytes;
  try {
    bytes = engine::ReadRegularFile(ledgerFile_, kMaxFileBytes);
  } catch (const std::exception& e) {
    // Not a file we can read at all (a folder, a FIFO): left where it is.
    engine::Log::Error("Test store: the purchase ledger " + ledgerFile_.string() + " cannot be read: " + e.what());
    return;
  }
  try {
    const auto doc = nlohmann::json::parse(bytes);
    // Filled aside and moved in only when every entry has parsed; a bad third entry must not leave
    // the first two in pending_ while the file is put away as damaged.
    std::vector<Purchase> pending;
    for (const auto& entry : doc.at("pending")) pending.push_back(FromJson(entry));
    pending_ = std::move(pending);
  } catch (const std::exception& e) {
    // Kept aside, never overwritten: it may hold a purchase someone paid for.
    auto aside = ledgerFile_;
    aside += ".damaged-" + Stamp();
    // With ec the rename reports failure instead of throwing from inside this handler; the log
    // line then says the file could not be moved.
    std::filesystem::rename(ledgerFile_, aside, ec);
    engine::Log::Error("Test store: the purchase ledger " + ledgerFile_.string() + " is damaged (" + e.what() +
                       "); kept aside as " + (ec ? std::string("(could not be moved)") : aside.filename().string()));
  }
}

// Takes the list as an argument so that a caller can put the new state on disk first and adopt it
// as pending_ only when this returns true. The dump stays inside the try because it throws on text
// that is not valid UTF-8.
bool TestStore::WriteLedger(const std::vector<Purchase>& pending) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& p : pending) list.push_back(ToJson(p));
  try {
    engine::WriteFileAtomic(ledgerFile_, nlohmann::json{{"pending", list}}.dump(1) + "\n");
    return true;
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("Test store: the purchase ledger cannot be written: ") + e.what());
    return false;
  }
}

std::string TestStore::NewTransactionId() {
  // Unique across runs, also after a damaged ledger was put aside.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  // The counter separates purchases made in the same millisecond: two at 5000 get test-5000-1 and
  // test-5000-2 in a fresh store.
  return "test-" + std::to_string(ms) + "-" + std::to_string(++serial_);
}

void TestStore::PostFailure(const std::string& productId, const std::string& reason) {
  auto* world = engine::World::CurrentOrNull();
  if (!world) return;
  // If the store is gone when the task runs, the failure is dropped. weak_from_this is empty
  // unless a shared_ptr owns the store, and then no failure or delivery would ever arrive.
  std::weak_ptr<TestStore> weak = weak_from_this();
  world->mainThread().Post([weak, failure = PurchaseFailure{productId, reason}] {
    if (auto self = weak.lock()) self->Refuse(failure);
  });
}

void TestStore::PostDelivery(const std::string& transactionId) {
  auto* world = engine::World::CurrentOrNull();
  if (!world) return;
  std::weak_ptr<TestStore> weak = weak_from_this();
  world->mainThread().Post([weak, transactionId] {
    auto self = weak.lock();
    if (!self) return;
    // Finished since it was posted (delivered twice in one frame): never again.
    for (const auto& p : self->pending_)
      if (p.transactionId == transactionId) {
        // Deliver gets a copy because a Finish called during it replaces pending_, which would
        // leave p dangling. The return matters for the same reason: the loop must not go on over
        // the old elements.
        const Purchase copy = p;
        self->Deliver(copy);
        return;
      }
  });
}

void TestStore::Buy(const std::string& productId) {
  auto* world = engine::World::CurrentOrNull();
  const Product* product = Find(productId);
  if (!product) return PostFailure(productId, kUnknownProduct);
  if (!world) return;
  // One dialog at a time: a second Buy is refused as busy. A dialog already marked destroyed does
  // not count, so a new purchase can start right after an answer.
  for (auto* open : world->FindObjectsOfType<TestStoreDialog>(true))
    if (!open->IsDestroyed()) return PostFailure(productId, kBusy);

  const auto look = dialogs::CurrentLook();
  auto* root = engine::ui::DialogRoot(*world, kDialogName, look.dim);
  auto* dialog = root->AddComponent<TestStoreDialog>([&](TestStoreDialog& d) {
    d.store = weak_from_this();
    d.productId = productId;
  });
  auto* card = engine::ui::CenterRect(*world, "Card", root, 0, 0, 600, 540);
  dialogs::AddShape(card, look, look.card);
  auto text = [&](const std::string& name, float y, float h, const std::string& key, const std::string& words,
                  float size, engine::Color color, bool bold) {
    dialogs::AddWords(engine::ui::CenterRect(*world, name, root, 0, y, 540, h), key, words, size, color, bold);
  };
  text("Title", 205, 70, "test_store", dialogs::Say("test_store", "Test store"), 48, look.accent, true);
  text("Notice", 110, 110, "test_store_notice",
       dialogs::Say("test_store_notice", "This is a test store. No money is charged."), 30, look.text, false);
  // The cast drops the fraction for display only: a payout of 250.5 reads as 250, while Confirm
  // stores the product with its full payout.
  text("Product", 10, 70, "store_coins",
       dialogs::Say("store_coins", ":nb coins", ":nb", std::to_string(static_cast<long long>(product->payout))), 44,
       look.text, true);
  text("Price", -55, 50, "store_price", dialogs::Say("store_price", "Price: :price", ":price", product->price), 32,
       look.soft, false);
  auto ref = dialog->RefTo<TestStoreDialog>();
  auto button = [&](const std::string& name, float x, const std::string& key, const std::string& label,
                    engine::Color tint, engine::Color ink, bool buy) {
    auto* b = engine::ui::CenterRect(*world, name, root, x, -175, 250, 96);
    dialogs::AddShape(b, look, tint);
    // Both buttons share this handler and the captured buy flag picks the answer. The dialog is
    // looked up through ref at each click and the click is ignored if it is gone.
    b->AddComponent<engine::Button>()->onClick.Connect(*dialog, [ref, buy] {
      if (auto* d = ref.get()) buy ? d->Buy() : d->Cancel();
    });
    dialogs::AddButtonLabel(*world, b, 250, 96, key, label, 36, ink);
  };
  button("CancelButton", -140, "cancel", dialogs::Say("cancel", "Cancel"), look.row, look.text, false);
  button("BuyButton", 140, "buy", dialogs::Say("buy", "Buy"), look.accent, look.accentInk, true);
}

void TestStore::Confirm(const std::string& productId) {
  const Product* product = Find(productId);
  if (!product) return PostFailure(productId, kUnknownProduct);
  LoadLedger();
  // The whole product is copied, so the ledger keeps the payout and price of the moment of
  // purchase even if a later catalogue changes them.
  Purchase purchase{NewTransactionId(), *product};
  // Changes go to a copy first. If the write fails, pending_ still matches what was on disk and
  // the buyer gets a failure instead of a delivery.
  auto next = pending_;
  next.push_back(purchase);
  // The purchase exists once it is on disk; only then is the game told.
  if (!WriteLedger(next)) return PostFailure(productId, kStoreUnavailable);
  pending_ = std::move(next);
  PostDelivery(purchase.transactionId);
}

void TestStore::Cancel(const std::string& productId) { PostFailure(productId, kCancelled); }

void TestStore::DeliverPending() {
  LoadLedger();
  for (const auto& p : pending_) PostDelivery(p.transactionId);
}

// False means either that no such purchase is pending, as on a second call with the same id, or
// that the ledger could not be written. In the latter case the purchase stays pending and Finish
// can be called again.
bool TestStore::Finish(const std::string& transactionId) {
  LoadLedger();
  auto next = pending_;
  std::erase_if(next, [&](const Purchase& p) { return p.transactionId == transactionId; });
  if (next.size() == pending_.size()) return false;
  if (!WriteLedger(next)) return false;
  pending_ = std::move(next);
  return true;
}

bool TestStore::IsPending(const std::string& transactionId) const {
  // The question may come before anything else has read the ledger, so the lazy load has to happen
  // here too; the cast lets this const method do it.
  const_cast<TestStore*>(this)->LoadLedger();
  for (const auto& p : pending_)
    if (p.transactionId == transactionId) return true;
  return false;
}

void TestStoreDialog::Update() {
  if (world().input().backKeyDown()) Cancel();
}

void TestStoreDialog::Buy() {
  if (answered_) return;
  // Set before the store is told and before Destroy, so a second click or back key does nothing
  // and OnDestroy does not report a cancellation on top of the purchase.
  answered_ = true;
  if (auto s = store.lock()) s->Confirm(productId);
  world().Destroy(gameObject());
}

void TestStoreDialog::Cancel() {
  if (answered_) return;
  answered_ = true;
  if (auto s = store.lock()) s->Cancel(productId);
  world().Destroy(gameObject());
}

void TestStoreDialog::OnDestroy() {
  // Torn down unanswered (the program ends): nothing was bought.
  if (!answered_)
    if (auto s = store.lock()) s->Cancel(productId);
  answered_ = true;
}

}  // namespace services::purchases
