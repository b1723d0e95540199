/*
 * Takes purchases from the store to the saved coin balance. Start connects the store's signals,
 * and OnPurchaseSuccess then works in a fixed order: note the transaction and both balances in the
 * journal, change the save, write it, mark the transaction as credited, and finish it with the
 * store. Each step leaves enough on disk for a repeated delivery to tell how far the last attempt
 * got. CoinsFor works out the amount from the pack and the offer text without touching any state.
 */
#include "kelvash/shop/shop_manager.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>

#include "engine/application.h"
#include "engine/atomic_file.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "kelvash/audio/audio_manager.h"
#include "kelvash/firebase/remote_values.h"
#include "kelvash/serialization/database_manager.h"
#include "kelvash/serialization/save_manager.h"
#include "kelvash/shop/promo_offer_settings.h"

namespace kelvash::shop {

using services::purchases::Product;
using services::purchases::Purchase;

namespace {

// The range is tested before the cast because converting a double that does not fit the integer
// type is undefined. 99.9 becomes 99, a payout that is not finite or not above zero becomes 0, and
// the cap is INT_MAX.
long long WholeCoins(double payout) {
  if (!std::isfinite(payout) || payout <= 0) return 0;
  return payout >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<long long>(std::trunc(payout));
}

std::string Stamp() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

}  // namespace

// A pack with payout 700 and id "coins_700" is tier 5. With percent 12.5 and minPurchase 5 it
// yields 700 + 87 = 787; with minPurchase 10 it stays at 700. An empty text means no offer and is
// not reported as unreadable.
long long ShopManager::CoinsFor(const Product& product, std::string_view offerText, bool* unreadable) {
  if (unreadable) *unreadable = false;
  const long long coins = WholeCoins(product.payout);
  if (offerText.empty()) return coins;
  const auto offer = PromoOfferSettings::Parse(offerText);
  if (!offer) {
    if (unreadable) *unreadable = true;
    return coins;
  }
  // Never less than the pack: a bonus that does not run adds nothing.
  if (!offer->AppliesToTier(PriceTier(product.id))) return coins;
  return coins + offer->BonusOn(coins);
}

void ShopManager::Start() {
  auto store = services::purchases::Purchases();
  if (!store) return;
  // Both handlers are connected before DeliverPending, so that purchases handed over by that call
  // find a listener.
  store->purchased.Connect(*this, [this](const Purchase& p) { OnPurchaseSuccess(p); });
  store->failed.Connect(*this, [this](const services::purchases::PurchaseFailure& f) {
    OnPurchaseFailed(Product{f.productId, 0, {}}, f.reason);
  });
  store->DeliverPending();
}

void ShopManager::Buy(const std::string& productId) {
  if (auto store = services::purchases::Purchases()) store->Buy(productId);
}

std::filesystem::path ShopManager::JournalPath() const {
  return world().application().persistentDataPath() / kJournalName;
}

ShopManager::Journal ShopManager::ReadJournal() const {
  Journal journal;
  const auto path = JournalPath();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return journal;
  try {
    const auto j = nlohmann::json::parse(engine::ReadRegularFile(path, 1 << 20));
    if (j.contains("crediting") && !j["crediting"].is_null()) {
      const auto& c = j["crediting"];
      // at() throws when a key is missing, so an incomplete record is handled as a damaged journal
      // and not filled with zeros.
      journal.crediting = Journal::Crediting{c.at("transaction").get<std::string>(),
                                             c.at("coinsBefore").get<long long>(),
                                             c.at("coinsAfter").get<long long>()};
    }
    for (const auto& t : j.at("credited")) journal.credited.push_back(t.get<std::string>());
  } catch (const std::exception& e) {
    auto aside = path;
    // The damaged file is moved to another name so that the next WriteJournal does not overwrite
    // its contents.
    aside += ".damaged-" + Stamp();
    std::filesystem::rename(path, aside, ec);
    engine::Log::Error("Purchase journal " + path.string() + " is damaged (" + e.what() + "); kept aside as " +
                       aside.filename().string());
    // A fresh Journal, since the local one may already hold the entries read before the error.
    return Journal{};
  }
  return journal;
}

// Reports failure by its result instead of throwing, because callers differ: before crediting, a
// false stops the purchase, while after the save the work goes on regardless.
bool ShopManager::WriteJournal(const Journal& journal) const {
  nlohmann::json j;
  j["crediting"] = nullptr;
  if (journal.crediting)
    j["crediting"] = {{"transaction", journal.crediting->transaction},
                      {"coinsBefore", journal.crediting->coinsBefore},
                      {"coinsAfter", journal.crediting->coinsAfter}};
  j["credited"] = journal.credited;
  try {
    engine::WriteFileAtomic(JournalPath(), j.dump() + "\n");
    return true;
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("Purchase journal cannot be written: ") + e.what());
    return false;
  }
}

// Call it only once the transaction is in the credited list. If Finish fails, the entry stays, and
// the next delivery comes straight back here without adding coins. The transaction must not refer
// to an element of journal.credited, because std::erase moves elements while comparing against it.
void ShopManager::FinishCredited(Journal& journal, const std::string& transaction) {
  auto store = services::purchases::Purchases();
  if (!store || !store->Finish(transaction)) return;  // delivered again later; the journal knows it
  std::erase(journal.credited, transaction);
  WriteJournal(journal);  // a stale entry is harmless: a finished purchase never comes back
}

void ShopManager::OnPurchaseSuccess(const Purchase& purchase) {
  auto* saves = serialization::SaveManager::Instance();
  // Returning before Finish leaves the purchase open with the store, so it can be credited once a
  // save exists.
  if (!saves || !saves->save()) return;
  auto& save = *saves->save();
  const bool dev = world().application().isDevelopmentBuild();
  const std::string& tx = purchase.transactionId;

  Journal journal;
  if (!tx.empty()) {
    journal = ReadJournal();
    if (std::find(journal.credited.begin(), journal.credited.end(), tx) != journal.credited.end())
      return FinishCredited(journal, tx);
    // The balance shows whether the interrupted save reached the disk. With 300 before and 1000
    // after, a loaded balance of 1000 means the coins are in and only the bookkeeping remains; 300
    // means they are not, and the purchase is credited below as if new.
    if (journal.crediting && journal.crediting->transaction == tx && save.coins == journal.crediting->coinsAfter) {
      // Saved before the program was stopped, not yet finished.
      journal.crediting.reset();
      journal.credited.push_back(tx);
      WriteJournal(journal);
      return FinishCredited(journal, tx);
    }
  }

  const long long base = WholeCoins(purchase.product.payout);
  if (dev) engine::Log::Info("Coins befor promo ====> " + std::to_string(base));
  // Fetched once, so the amount credited and the log lines come from the same text.
  const std::string offerText = firebase::RemoteText(firebase::remote_keys::kBonusOffer);
  bool unreadable = false;
  const long long coins = CoinsFor(purchase.product, offerText, &unreadable);
  if (unreadable) engine::Log::Error("bonus_offer is not a valid offer, no bonus: " + offerText);
  if (dev && !unreadable && !offerText.empty())
    if (auto offer = PromoOfferSettings::Parse(offerText); offer && offer->percent != 0) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%g", static_cast<double>(offer->percent));
      engine::Log::Info(std::string("Apply promo percent ====> ") + buf);
    }
  if (dev) engine::Log::Info("Coins after promo ====> " + std::to_string(coins));

  const int coinsBefore = save.coins;
  const bool adsBefore = save.userInfo ? save.userInfo->ads : true;
  // Added as long long so the sum cannot overflow before it is clamped: 2147483000 + 700 is held
  // at 2147483647. The lower bound follows a negative balance, so -50 + 20 stays -30 and is not
  // raised to 0.
  const int coinsAfter = static_cast<int>(std::clamp<long long>(static_cast<long long>(coinsBefore) + coins,
                                                                 std::min<long long>(coinsBefore, 0), INT_MAX));
  if (!tx.empty()) {
    journal.crediting = Journal::Crediting{tx, coinsBefore, coinsAfter};
    // Without the journal a kill could credit it twice: leave it pending.
    if (!WriteJournal(journal)) return;
  }

  save.coins = coinsAfter;
  // The two smallest packs leave the ads flag as it was; other product ids clear it.
  if (purchase.product.id != "coins_100" && purchase.product.id != "coins_250" && save.userInfo)
    save.userInfo->ads = false;
  if (const auto saved = saves->SaveGame(true); !saved) {
    // Not on disk: take it back, so a later save cannot keep it while the
    // store delivers it again.
    save.coins = coinsBefore;
    if (save.userInfo) save.userInfo->ads = adsBefore;
    engine::Log::Error(std::string("Purchase of ") + purchase.product.id + " not credited, the save failed: " +
                       saved.error());
    // The journal entry stays on disk, but with the balance back at coinsBefore it does not match
    // coinsAfter, so a repeated delivery is credited.
    return;
  }
  // Bought while logged out: no upload carries it, so the next login's
  // restore must keep it.
  if (!save.userInfo || !save.userInfo->logged)
    engine::Prefs::Shared().SetInt(serialization::DatabaseManager::kPurchaseNotInCloudKey, 1);
  if (!tx.empty()) {
    journal.crediting.reset();
    journal.credited.push_back(tx);
    // Recorded as credited before the store is told. If the program stops between the two, the
    // next delivery finds the transaction in the list and only finishes it. If this write fails,
    // the older entry with coinsAfter is still there to compare against.
    WriteJournal(journal);
    FinishCredited(journal, tx);
  }
  audio::AudioManager::Play(successSound);
}

void ShopManager::OnPurchaseFailed(const Product& product, const std::string& reason) {
  // Nothing changes and the player is told nothing.
  if (world().application().isDevelopmentBuild())
    engine::Log::Info("Purchase of " + product.id + " failed: " + reason);
}

}  // namespace kelvash::shop
