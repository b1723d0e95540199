// The desktop's test store on a real world and real files: its catalogue, its
// dialog, and the ledger that keeps a purchase until the game finishes it.
#include "services/test_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/graphics.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/world.h"
#include "support/temp_dir.h"

namespace {

using services::purchases::LoadCatalogue;
using services::purchases::Product;
using services::purchases::Purchase;
using services::purchases::PurchaseFailure;
using services::purchases::TestStore;

std::vector<Product> Catalogue() {
  return {{"coins_100", 100, "0.99 €"}, {"coins_700", 700, "4.99 €"}};
}

// Keeps one ledger folder and one world while the store can be replaced. What passes from one
// store to the next therefore has to go through the ledger file.
class TestStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.RegisterScene("Shop", [](engine::World&) {});
    world.LoadSceneNow("Shop");
    Open();
  }
  // A store over the same ledger, as after a restart.
  void Open() {
    // bought and failures are not cleared here, so a test can count deliveries across restarts.
    // The signals belong to the store, so a new one has to be connected again.
    store = std::make_shared<TestStore>(Catalogue(), ledger());
    store->purchased.Connect([this](const Purchase& p) { bought.push_back(p); });
    store->failed.Connect([this](const PurchaseFailure& f) { failures.push_back(f); });
  }
  std::filesystem::path ledger() const { return dir / TestStore::kLedgerName; }
  // Builds each object's path from its parents, root first, as in "TestStore/Title". Destroyed
  // objects are skipped, so a closed dialog counts as gone even while the world still lists it.
  engine::GameObject* Find(const std::string& path) {
    engine::GameObject* found = nullptr;
    world.ForEachObject([&](engine::GameObject& o) {
      if (o.IsDestroyed()) return;
      std::string full = o.name();
      for (auto* p = o.parent(); p; p = p->parent()) full = p->name() + "/" + full;
      if (full == path) found = &o;
    }, true);
    return found;
  }
  void Press(const std::string& path) {
    auto* o = Find(path);
    // Ends only this helper: the calling test is marked failed but goes on.
    ASSERT_NE(o, nullptr) << path;
    o->GetComponent<engine::Button>()->OnTap();
    // The store answers a tap in a later frame, so the frames are run here and callers can check
    // the result at once.
    world.RunFrames(2);
  }
  std::string TextOf(const std::string& path) {
    auto* o = Find(path);
    return o && o->GetComponent<engine::Text>() ? o->GetComponent<engine::Text>()->text : "<none>";
  }

  // Members are destroyed in reverse order, so the store goes before the world it shows its dialog
  // in and the folder it keeps its ledger in.
  test::TempDir dir;
  engine::World world;
  engine::LogCapture log;
  std::shared_ptr<TestStore> store;
  std::vector<Purchase> bought;
  std::vector<PurchaseFailure> failures;
};

TEST(StoreCatalogue, TheContentCatalogueSellsTheFivePacks) {
  const auto products = LoadCatalogue(std::filesystem::path(KELVASH_CONTENT_DIR) / "settings/store_catalogue.json");
  std::vector<std::pair<std::string, double>> got;
  for (const auto& p : products) {
    got.emplace_back(p.id, p.payout);
    EXPECT_FALSE(p.price.empty()) << p.id;
  }
  const std::vector<std::pair<std::string, double>> want = {
      {"coins_100", 100}, {"coins_250", 250}, {"coins_700", 700}, {"coins_1600", 1600}, {"coins_4000", 4000}};
  // Compares ids, payouts and their order. Prices are only required to be present, so they can
  // change without touching this test.
  EXPECT_EQ(got, want);
}

// Five entries, one of them good. The empty id, the payout of 0, the missing id and the bare text
// cost one error line each, hence the 4. That count is taken before the missing and the broken
// file are loaded, so their errors don't enter into it.
TEST(StoreCatalogue, BadEntriesAndFilesAreErrorLinesAndTheRestIsKept) {
  test::TempDir dir;
  engine::LogCapture log;
  test::WriteBytes(dir / "c.json",
                   R"({"products":[{"id":"coins_100","payout":100,"price":"1"},{"id":"","payout":5},)"
                   R"({"id":"free","payout":0},{"payout":3},"coins"]})");
  const auto products = LoadCatalogue(dir / "c.json");
  ASSERT_EQ(products.size(), 1u);
  EXPECT_EQ(products[0].id, "coins_100");
  EXPECT_EQ(log.Texts(engine::LogLevel::Error).size(), 4u);
  EXPECT_TRUE(LoadCatalogue(dir / "missing.json").empty());
  test::WriteBytes(dir / "broken.json", "{\"products\": [");
  EXPECT_TRUE(LoadCatalogue(dir / "broken.json").empty());
}

TEST_F(TestStoreTest, TheDialogSaysNothingIsChargedAndBuyDeliversTheProductOnALaterFrame) {
  store->Buy("coins_700");
  ASSERT_NE(Find("TestStore"), nullptr);
  EXPECT_EQ(TextOf("TestStore/Title"), "Test store");
  EXPECT_EQ(TextOf("TestStore/Notice"), "This is a test store. No money is charged.");
  EXPECT_EQ(TextOf("TestStore/Product"), "700 coins");
  EXPECT_EQ(TextOf("TestStore/Price"), "Price: 4.99 €");
  ASSERT_NE(Find("TestStore/CancelButton"), nullptr);
  world.RunFrames(3);
  EXPECT_TRUE(bought.empty()) << "the dialog waits for the player";

  // Taps directly rather than through Press, which would run the frames and hide that nothing is
  // delivered inside the tap.
  Find("TestStore/BuyButton")->GetComponent<engine::Button>()->OnTap();
  EXPECT_TRUE(bought.empty()) << "answered on the main thread's next frame, not inside the tap";
  world.RunFrames(2);
  ASSERT_EQ(bought.size(), 1u);
  EXPECT_EQ(bought[0].product.id, "coins_700");
  EXPECT_EQ(bought[0].product.payout, 700);
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(Find("TestStore"), nullptr);
  EXPECT_TRUE(store->IsPending(bought[0].transactionId)) << "pending until the game finishes it";

  // Delivered again until finished, after a restart too; never once finished.
  Open();
  // This store took no part in the purchase and knows it only from the ledger. The transaction id
  // stays the same, which lets a game tell a repeated delivery from a second purchase.
  store->DeliverPending();
  world.RunFrames(1);
  ASSERT_EQ(bought.size(), 2u);
  EXPECT_EQ(bought[1].transactionId, bought[0].transactionId);
  // Finish tells whether there was something to finish: true once, then false. The restart that
  // follows shows that the ledger forgot the purchase too.
  EXPECT_TRUE(store->Finish(bought[0].transactionId));
  EXPECT_FALSE(store->Finish(bought[0].transactionId)) << "nothing left to finish";
  Open();
  store->DeliverPending();
  world.RunFrames(2);
  EXPECT_EQ(bought.size(), 2u);
  EXPECT_FALSE(store->IsPending(bought[0].transactionId));
}

TEST_F(TestStoreTest, CancelAndTheBackKeyReportCancelledAndRecordNothing) {
  for (const char* how : {"button", "back key"}) {
    SCOPED_TRACE(how);
    failures.clear();
    store->Buy("coins_100");
    if (std::string(how) == "button") {
      Press("TestStore/CancelButton");
    } else {
      world.input().BeginFrame();
      world.input().KeyDown(engine::Key::Back);
      world.RunFrames(2);
      world.input().BeginFrame();
    }
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].productId, "coins_100");
    EXPECT_EQ(failures[0].reason, "cancelled");
    EXPECT_TRUE(bought.empty());
    EXPECT_EQ(Find("TestStore"), nullptr);
  }
  // Neither round left a ledger file, so opening the dialog writes nothing.
  EXPECT_FALSE(std::filesystem::exists(ledger()));
}

// The unknown product fails without taking the place of a purchase, so coins_100 can start right
// after it. coins_700 then meets an open dialog and is refused, and the tap below still buys
// coins_100.
TEST_F(TestStoreTest, AnUnknownProductOrASecondPurchaseUnderWayFails) {
  store->Buy("coins_9");
  store->Buy("coins_100");
  store->Buy("coins_700");
  world.RunFrames(1);
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0].reason, "unknown product");
  EXPECT_EQ(failures[1].productId, "coins_700");
  EXPECT_EQ(failures[1].reason, "another purchase is under way");
  Press("TestStore/BuyButton");
  ASSERT_EQ(bought.size(), 1u);
  EXPECT_EQ(bought[0].product.id, "coins_100");
}

TEST_F(TestStoreTest, ADamagedLedgerIsAnErrorLineKeptAsideAndTheStoreGoesOn) {
  test::WriteBytes(ledger(), "{\"pending\": [{\"transaction\": 7");
  Open();
  store->DeliverPending();
  world.RunFrames(1);
  EXPECT_TRUE(bought.empty());
  ASSERT_EQ(log.Texts(engine::LogLevel::Error).size(), 1u);
  EXPECT_NE(log.Texts(engine::LogLevel::Error)[0].find("damaged"), std::string::npos);
  auto names = test::ListNames(dir.path());
  // A single name in the folder means the damaged ledger was renamed, not copied. Its bytes are
  // kept as they were, and its old name is free for a new ledger.
  ASSERT_EQ(names.size(), 1u);
  // rfind with position 0 can only match at the start, which makes this a check of the prefix.
  EXPECT_EQ(names[0].rfind(std::string(TestStore::kLedgerName) + ".damaged-", 0), 0u) << names[0];
  EXPECT_EQ(test::ReadBytes(dir / names[0]), "{\"pending\": [{\"transaction\": 7");

  store->Buy("coins_100");
  Press("TestStore/BuyButton");
  ASSERT_EQ(bought.size(), 1u);
  EXPECT_TRUE(store->Finish(bought[0].transactionId));
}

TEST_F(TestStoreTest, ALedgerThatCannotBeWrittenFailsThePurchase) {
  // A folder under the ledger's name makes writing the file fail. The purchase then fails instead
  // of being delivered, since a delivery with no record could not be repeated after a restart.
  std::filesystem::create_directories(ledger());  // a folder where the file should be
  Open();
  store->Buy("coins_700");
  Press("TestStore/BuyButton");
  EXPECT_TRUE(bought.empty());
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].reason, "store unavailable");
  EXPECT_TRUE(std::filesystem::is_directory(ledger())) << "left where it is";
}

}  // namespace
