// The coin shop: the promotion's arithmetic against exact decimal results,
// the credit, the ads flag and the save after a purchase, the badges, and
// purchases that survive a kill at any step between Buy and the finish.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/atomic_file.h"
#include "engine/graphics.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/world.h"
#include "kelvash/game/game_manager.h"
#include "kelvash/localization/localization_manager.h"
#include "kelvash/serialization/data_serializer.h"
#include "kelvash/serialization/database_manager.h"
#include "kelvash/serialization/save_manager.h"
#include "kelvash/shop/promo_offer_settings.h"
#include "kelvash/shop/shop_manager.h"
#include "kelvash/shop/shop_promo.h"
#include "services/remote_config.h"
#include "services/testing/scripted_backend.h"
#include "services/testing/scripted_purchases.h"
#include "services/test_store.h"
#include "support/started_game.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kelvash::serialization::SaveData;
using kelvash::serialization::SaveManager;
using kelvash::shop::PromoOfferSettings;
using kelvash::shop::ShopManager;
using services::purchases::Product;
using services::purchases::Purchase;

// The ids end in the number of coins, which a test below parses back out of them. The order is
// from smallest to largest, the same as that of the badge tiers 1, 2, 5, 10 and 20.
const std::vector<Product> kPacks = {{"coins_100", 100, "0.99"},
                                     {"coins_250", 250, "1.99"},
                                     {"coins_700", 700, "4.99"},
                                     {"coins_1600", 1600, "9.99"},
                                     {"coins_4000", 4000, "19.99"}};

// The percent is passed as text so that the parser gets it exactly as spelled, be it 12.5, 1e8 or
// -100. The label is pasted in without escaping, so it must not contain quotes or backslashes.
std::string Offer(const std::string& percent, int minPurchase, const std::string& label = "Sale") {
  return "{\"percent\":" + percent + ",\"minPurchase\":" + std::to_string(minPurchase) + ",\"label\":\"" + label +
         "\"}";
}

// Hundredths of a percent read from the decimal text itself ("12.5" is
// 1250): the exact decimal bonus, worked out without floating point.
long long Hundredths(const std::string& percent) {
  // Expects digits with at most one point and no sign, and at most two decimals: padding can only
  // lengthen the fraction. For "0.5" frac is 5 after one digit, becomes 50, and the result is 50;
  // "0.05" has two digits already and gives 5.
  long long whole = 0, frac = 0;
  int fracDigits = 0;
  bool afterPoint = false;
  for (char c : percent) {
    if (c == '.') {
      afterPoint = true;
    } else if (afterPoint) {
      frac = frac * 10 + (c - '0');
      ++fracDigits;
    } else {
      whole = whole * 10 + (c - '0');
    }
  }
  while (fracDigits < 2) frac *= 10, ++fracDigits;
  return whole * 100 + frac;
}

TEST(PromotionArithmetic, EveryPercentWithUpToTwoDecimalsPaysTheExactDecimalBonusOnEveryPack) {
  std::vector<std::string> percents;
  for (int p = 1; p <= 100; ++p) percents.push_back(std::to_string(p));
  for (const char* p : {"0.05", "0.5", "2.25", "12.5", "17.75", "33.33", "66.67", "99.99", "150", "1000"})
    percents.push_back(p);
  int failures = 0;
  for (const auto& percent : percents)
    for (const auto& pack : kPacks) {
      // The percent is in hundredths, so the divisor is 10000, and the integer division drops any
      // part of a coin. For 12.5 % of 700 that is 700 * 1250 / 10000 = 87, so 787 in all. The
      // offers here have minPurchase 0, which lets each pack qualify.
      const long long exact = 100 * 0 + static_cast<long long>(pack.payout) +
                              static_cast<long long>(pack.payout) * Hundredths(percent) / 10000;
      const long long got = ShopManager::CoinsFor(pack, Offer(percent, 0));
      // Every mismatch is counted, but only the first ten are printed, so a general error in the
      // arithmetic doesn't flood the log.
      if (got != exact && ++failures <= 10) ADD_FAILURE() << percent << " % of " << pack.id << ": " << got << " != " << exact;
    }
  EXPECT_EQ(failures, 0);
}

TEST(PromotionArithmetic, TheWorkedValuesTheClampsAndTheTiers) {
  struct Case {
    const char* name;
    std::string offer;
    const char* pack;
    long long coins;
  };
  // A percent counts only above 0 and up to 1000; outside that the pack pays its plain coins, as
  // does an offer that can't be read. So 1000 % of 100 gives 1100 while 1000.5 % gives 100. A pack
  // whose tier is below minPurchase gets no bonus either: 250 coins are tier 2, so an offer from
  // tier 5 leaves them at 250. Fractions are cut, not rounded: 15 % of 250 is 37.5 and pays 287.
  const std::vector<Case> cases = {
      {"20 % of 700, tier 5", Offer("20", 5), "coins_700", 840},
      {"15 % of 250, tier 2", Offer("15", 2), "coins_250", 287},
      {"10 % of 100, tier 1", Offer("10", 1), "coins_100", 110},
      {"25 % below its tier", Offer("25", 5), "coins_250", 250},
      {"12.5 % of 700", Offer("12.5", 5), "coins_700", 787},
      {"minPurchase 0: the smallest pack too", Offer("10", 0), "coins_100", 110},
      // Single precision paid these a coin short.
      {"5 % of 100", Offer("5", 0), "coins_100", 105},
      {"5 % of 700", Offer("5", 0), "coins_700", 735},
      {"30 % of 700", Offer("30", 0), "coins_700", 910},
      {"17 % of 100", Offer("17", 0), "coins_100", 117},
      {"32 % of 250", Offer("32", 0), "coins_250", 330},
      // Values that are no offer: never less than the pack, never an overflow.
      {"percent 0", Offer("0", 0, "Big sale"), "coins_700", 700},
      {"percent -100", Offer("-100", 0), "coins_700", 700},
      {"percent -150", Offer("-150", 0), "coins_700", 700},
      {"percent 1e8", Offer("1e8", 0), "coins_4000", 4000},
      {"percent 1000.5", Offer("1000.5", 0), "coins_100", 100},
      {"percent 1000", Offer("1000", 0), "coins_100", 1100},
      {"no offer", "", "coins_1600", 1600},
      {"an unreadable offer", "{\"percent\":", "coins_1600", 1600},
      {"a percent that is text", "{\"percent\":\"20\"}", "coins_1600", 1600},
      {"an unknown product gets tier 0", Offer("10", 0), "coins_9", 99},
      {"an unknown product below tier 1", Offer("10", 1), "coins_9", 90},
  };
  for (const auto& c : cases) {
    // Only coins_9 keeps this product, since the loop replaces it for ids found in kPacks. Its
    // payout of 90.9 tells cutting from rounding: 90 is right without a bonus, where rounding
    // would give 91.
    Product product{c.pack, std::string(c.pack) == "coins_9" ? 90.9 : 0, ""};
    for (const auto& p : kPacks)
      if (p.id == c.pack) product = p;
    EXPECT_EQ(ShopManager::CoinsFor(product, c.offer), c.coins) << c.name;
  }
}

TEST(PromotionBadge, ShortestTextThatReadsBackWithAPoint) {
  const std::vector<std::pair<float, std::string>> cases = {
      {12.5f, "+12.5%"}, {20, "+20%"}, {0.1f, "+0.1%"}, {33.33f, "+33.33%"}, {100, "+100%"}, {7.25f, "+7.25%"}};
  // The locale set here belongs to the whole process and stays in force for tests that run later.
  std::locale::global(std::locale::classic());
  for (const auto& [percent, badge] : cases) {
    PromoOfferSettings offer;
    offer.percent = percent;
    EXPECT_EQ(offer.Badge(), badge);
  }
}

TEST(PromoOfferSettings, ReadsItsThreeKeysAndWritesThemBack) {
  auto offer = PromoOfferSettings::Parse("{\"percent\":12.5,\"minPurchase\":5,\"label\":\"Winter sale\"}");
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->percent, 12.5f);
  EXPECT_EQ(offer->minPurchase, 5);
  EXPECT_EQ(offer->label, "Winter sale");
  EXPECT_EQ(PromoOfferSettings::Parse(offer->ToString())->label, "Winter sale");
  auto empty = PromoOfferSettings::Parse("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->percent, 0);
  EXPECT_FALSE(empty->Runs());
  // An empty object is a readable offer that doesn't run, but these are no offer at all. The cases
  // include a fractional minPurchase, a label that isn't text, and 1e39, which is beyond the
  // largest float of about 3.4e38.
  for (const char* bad : {"", "[]", "20", "{\"minPurchase\":1.5}", "{\"label\":3}", "{\"percent\":", "{\"percent\":1e39}"})
    EXPECT_FALSE(PromoOfferSettings::Parse(bad)) << bad;
}

// --- On a started game ------------------------------------------------------

SaveManager* StartGame(engine::World& world, const fs::path& data) {
  return test::StartGame(world, data, [](engine::World& w) { w.CreateObject("ShopManager")->AddComponent<ShopManager>(); });
}

// Runs the shop against a scripted store and scripted remote values, both installed as
// process-wide services, so TearDown has to take them out again. Members are destroyed in reverse
// order, which makes world go first, while the store, the log capture and the folder still exist.
// save() and Buy() need a game started by StartGame, and OnDisk() needs a save file already
// written.
class ShopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    remote->SetActiveValues({});
    services::SetRemoteConfig(remote);
    services::purchases::SetPurchases(store);
    store->catalogue = kPacks;
  }
  void TearDown() override {
    services::purchases::SetPurchases(nullptr);
    services::SetRemoteConfig(nullptr);
  }
  // Replaces all remote values with this single one. Inside the fixture this method hides the free
  // function of the same name, which is why the tests build their text with ::Offer.
  void Offer(const std::string& text) { remote->SetActiveValues({{"bonus_offer", text}}); }
  SaveData& save() { return *SaveManager::Instance()->save(); }
  SaveData OnDisk() {
    return *kelvash::serialization::DataSerializer().Load(dir / "01bdf2e457674.bin");
  }
  void Buy(const std::string& id) {
    store->Buy(id);
    world.RunFrames(2);
  }

  test::TempDir dir;
  engine::LogCapture log;
  std::shared_ptr<services::ScriptedRemoteConfig> remote = std::make_shared<services::ScriptedRemoteConfig>();
  std::shared_ptr<services::purchases::ScriptedPurchases> store =
      std::make_shared<services::purchases::ScriptedPurchases>();
  engine::World world;
};

TEST_F(ShopTest, EachPackCreditsItsCoinsSavesAndLeavesTheAdsFlagOnOnlyForTheTwoSmallest) {
  StartGame(world, dir.path());
  const std::vector<std::pair<const char*, bool>> adsAfter = {
      {"coins_100", true}, {"coins_250", true}, {"coins_700", false}, {"coins_1600", false}, {"coins_4000", false}};
  for (const auto& [id, ads] : adsAfter) {
    SCOPED_TRACE(id);
    // Coins and flag are reset for each pack because the purchases run in one game: after
    // coins_700 the flag would stay off and hide what the next pack does.
    save().coins = 100;
    save().userInfo->ads = true;
    Buy(id);
    const int payout = std::stoi(std::string(id).substr(6));
    EXPECT_EQ(save().coins, 100 + payout);
    EXPECT_EQ(save().userInfo->ads, ads);
    EXPECT_EQ(OnDisk().coins, 100 + payout) << "saved";
    EXPECT_EQ(OnDisk().userInfo->ads, ads);
    EXPECT_EQ(store->finished.size(), store->requests.size()) << "finished once saved";
  }
  // Off for good: a small pack later does not turn it back on.
  Buy("coins_100");
  EXPECT_FALSE(save().userInfo->ads);
}

TEST_F(ShopTest, APackBoughtWhileLoggedOutIsMarkedForTheNextLoginsRestore) {
  engine::Prefs::Shared().OpenInMemory();
  const char* key = kelvash::serialization::DatabaseManager::kPurchaseNotInCloudKey;
  StartGame(world, dir.path());
  // The order of the three purchases matters. The first two must leave no key, which can be seen
  // only before the third one, successful and logged out, sets it. failWith stays in force until
  // it is reset.
  save().userInfo->logged = true;
  Buy("coins_250");
  EXPECT_FALSE(engine::Prefs::Shared().HasKey(key)) << "a logged-in player's save goes to the cloud";
  save().userInfo->logged = false;
  store->failWith = "cancelled";
  Buy("coins_250");
  EXPECT_FALSE(engine::Prefs::Shared().HasKey(key)) << "nothing bought";
  store->failWith.reset();
  Buy("coins_250");
  EXPECT_EQ(engine::Prefs::Shared().GetInt(key, 0), 1);
}

TEST_F(ShopTest, AFailedOrCancelledPurchaseChangesNothing) {
  StartGame(world, dir.path());
  save().coins = 321;
  ASSERT_TRUE(SaveManager::Instance()->SaveGame(false));
  const auto before = test::ReadBytes(dir / "01bdf2e457674.bin");
  int saved = 0;
  // The listener is added after the save above, so that one isn't counted. It complements the byte
  // comparison below, which alone would not notice a save that wrote the same contents again.
  SaveManager::Instance()->OnGameSaved.Add(&saved, "n", [&](auto) { ++saved; });
  for (const char* reason : {"cancelled", "payment declined"}) {
    store->failWith = reason;
    Buy("coins_4000");
  }
  EXPECT_EQ(save().coins, 321);
  EXPECT_TRUE(save().userInfo->ads);
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(test::ReadBytes(dir / "01bdf2e457674.bin"), before);
  // Leaving off the first letter matches the word with either a capital or a small p.
  for (const auto& line : log.Texts(engine::LogLevel::Error))
    EXPECT_EQ(line.find("urchase"), std::string::npos) << "nothing said of it: " << line;
}

TEST_F(ShopTest, TheOfferOfTheMomentOfThePurchaseCountsAndAnUnreadableOneIsAnErrorWithTheBaseCoins) {
  StartGame(world, dir.path());
  save().coins = 0;
  Offer(::Offer("20", 5));
  Buy("coins_700");
  EXPECT_EQ(save().coins, 840);
  // The text breaks off in the middle, and the game isn't restarted in between, so the second
  // purchase has to read the offer anew. It pays the plain 700 coins instead of 840 and is still
  // credited.
  Offer("{\"percent\": 20, \"minPurchase\"");
  Buy("coins_700");
  EXPECT_EQ(save().coins, 840 + 700);
  int errors = 0;
  for (const auto& line : log.Texts(engine::LogLevel::Error)) errors += line.find("bonus_offer") != std::string::npos;
  EXPECT_EQ(errors, 1);
}

TEST_F(ShopTest, TheTotalStopsAtTheLargestCoinValue) {
  StartGame(world, dir.path());
  // The pack with its bonus is worth 4000 + 40000 = 44000 coins, far more than the 10 left below
  // INT_MAX. The total has to be held at the limit, since a plain int addition would overflow.
  save().coins = INT_MAX - 10;
  Offer(::Offer("1000", 0));
  Buy("coins_4000");
  EXPECT_EQ(save().coins, INT_MAX);
}

TEST_F(ShopTest, ThePromotionLinesOfADevelopmentBuild) {
  world.application().SetDevelopment(true);
  StartGame(world, dir.path());
  Offer(::Offer("12.5", 5));
  Buy("coins_700");
  const auto info = log.Texts(engine::LogLevel::Info);
  auto has = [&](const std::string& line) { return std::find(info.begin(), info.end(), line) != info.end(); };
  // Whole lines are compared, so the spelling of the text counts. The last figure is 700 plus 87.5
  // with the half coin cut off.
  EXPECT_TRUE(has("Coins befor promo ====> 700"));
  EXPECT_TRUE(has("Apply promo percent ====> 12.5"));
  EXPECT_TRUE(has("Coins after promo ====> 787"));
}

// --- The badges --------------------------------------------------------------

class BadgeTest : public ShopTest {
 protected:
  // A shop screen: one displayer per pack tier, the decoration, the promo.
  void Screen(bool displayersStartInactive = false) {
    world.RegisterScene("Shop", [this, displayersStartInactive](engine::World& w) {
      auto* canvas = w.CreateObject("Canvas");
      for (int tier : {1, 2, 5, 10, 20}) {
        auto* badge = w.CreateObject("Badge_" + std::to_string(tier), canvas);
        auto* label = w.CreateObject("Label", badge)->AddComponent<engine::Text>();
        auto* price = w.CreateObject("Percent", badge)->AddComponent<engine::Text>();
        displayers.push_back(badge->AddComponent<kelvash::shop::ShopPromoDisplayer>([&](auto& d) {
          d.promoTxt = label->template RefTo<engine::Text>();
          d.priceTxt = price->template RefTo<engine::Text>();
          d.price = tier;
        }));
        if (displayersStartInactive) badge->SetActive(false);
      }
      shine = w.CreateObject("Shine", canvas);
      // The decoration starts inactive, so if it is active later, ShineIfPromo has switched it on.
      shine->SetActive(false);
      promo = canvas->AddComponent<kelvash::shop::ShopPromo>([&](kelvash::shop::ShopPromo& p) {
        for (auto* d : displayers) p.promoDisplayers.push_back(d->RefTo<kelvash::shop::ShopPromoDisplayer>());
      });
      shineIf = canvas->AddComponent<kelvash::shop::ShineIfPromo>([&](kelvash::shop::ShineIfPromo& s) {
        s.objectsToEnable = {engine::Ref<engine::GameObject>(shine->shared_from_this())};
      });
    });
    world.LoadSceneNow("Shop");
    world.RunFrames(1);
  }
  // Gives one word for each displayer in tier order, a dash for an inactive one, and then the
  // state of the decoration. A minimum of 5 at 20 % reads "- - +20% +20% +20% shine".
  std::string Shown() {
    std::string out;
    for (auto* d : displayers)
      out += d->gameObject()->activeSelf() ? d->priceTxt.get()->text + " " : std::string("- ");
    return out + (shine->activeSelf() ? "shine" : "no shine");
  }
  std::vector<kelvash::shop::ShopPromoDisplayer*> displayers;
  engine::GameObject* shine = nullptr;
  kelvash::shop::ShopPromo* promo = nullptr;
  kelvash::shop::ShineIfPromo* shineIf = nullptr;
};

TEST_F(BadgeTest, BadgesShowOnThePacksAtOrAboveTheMinimum) {
  struct Case {
    std::string offer;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {::Offer("12.5", 5, "Winter"), "- - +12.5% +12.5% +12.5% shine"},
      {::Offer("10", 0), "+10% +10% +10% +10% +10% shine"},
      {::Offer("0", 0, "Sale"), "- - - - - no shine"},
      {::Offer("-20", 0), "- - - - - no shine"},
      {"not json", "- - - - - no shine"},
      {"", "- - - - - no shine"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offer);
    // Screen adds its five displayers to the list, so without this Shown would also go through
    // those of the earlier cases.
    displayers.clear();
    Offer(c.offer);
    Screen();
    EXPECT_EQ(Shown(), c.shown);
  }
  EXPECT_EQ(displayers[2]->promoTxt.get()->text, "");
}

TEST_F(BadgeTest, TheBadgesFollowTheRemoteValuesWhenTheyArriveBothWays) {
  Offer(::Offer("20", 5, "Sale"));
  Screen();
  EXPECT_EQ(Shown(), "- - +20% +20% +20% shine");
  EXPECT_EQ(displayers[2]->promoTxt.get()->text, "Sale");
  // The fetched values are in force: the shop shows what a purchase gets now.
  Offer(::Offer("0", 0));
  // Changing the scripted values doesn't tell the screen by itself here, so the test calls both
  // components. Each has its own part to update: promo the badges, shineIf the decoration. The
  // offer goes off and then on again, so hiding has to be reversible.
  promo->OnRemoteConfigReady(true);
  shineIf->OnRemoteConfigReady(true);
  EXPECT_EQ(Shown(), "- - - - - no shine");
  Offer(::Offer("15", 2, "Later sale"));
  promo->OnRemoteConfigReady(true);
  shineIf->OnRemoteConfigReady(true);
  EXPECT_EQ(Shown(), "- +15% +15% +15% +15% shine");
}

TEST_F(BadgeTest, ADisplayerPlacedInactiveStaysShownOnceInitShowsIt) {
  Offer(::Offer("10", 0));
  Screen(/*displayersStartInactive=*/true);
  EXPECT_EQ(Shown(), "+10% +10% +10% +10% +10% shine");
  // A displayer that has just been activated gets two more frames, and nothing it does in them may
  // hide the badge again.
  world.RunFrames(2);
  EXPECT_EQ(Shown(), "+10% +10% +10% +10% +10% shine");
}

// --- Purchases killed on the way ---------------------------------------------

// Each file write between Buy and the finish, in order: the store's ledger
// records the purchase, the journal what is being credited, the save, the
// journal what is credited, the ledger the finish, the journal forgets it.
const std::vector<std::string> kWrites = {"test_store_ledger.json", "purchase_journal.json", "01bdf2e457674.bin",
                                          "purchase_journal.json", "test_store_ledger.json", "purchase_journal.json"};

// The ledger is a file in the data folder, so a new TestStore on the same folder picks up what an
// earlier one recorded there. That is how the tests imitate a restart of the program. Installing
// it replaces the store set before.
std::shared_ptr<services::purchases::TestStore> InstallTestStore(const fs::path& data) {
  auto store = std::make_shared<services::purchases::TestStore>(kPacks, data / "test_store_ledger.json");
  services::purchases::SetPurchases(store);
  return store;
}

// Both the button's name and its parent's are compared, so a BuyButton elsewhere in the world
// isn't tapped. The store's Buy has to be called first. A failed ASSERT leaves only this helper,
// not the test that called it.
void PressBuy(engine::World& world) {
  engine::GameObject* buy = nullptr;
  world.ForEachObject([&](engine::GameObject& o) {
    if (o.name() == "BuyButton" && o.parent() && o.parent()->name() == "TestStore") buy = &o;
  });
  ASSERT_NE(buy, nullptr);
  buy->GetComponent<engine::Button>()->OnTap();
}

TEST(PurchaseUnderKills, TheWritesBetweenBuyAndTheFinishComeInThisOrder) {
  test::TempDir dir;
  services::SetRemoteConfig(std::make_shared<services::ScriptedRemoteConfig>());
  engine::World world;
  InstallTestStore(dir.path());
  StartGame(world, dir.path());
  services::purchases::Purchases()->Buy("coins_700");
  std::vector<std::string> written;
  // Open comes once per file written, so noting that step alone lists each write once. Cutting the
  // temporary name at ".tmp-" leaves the name of the target file. The empty error code lets the
  // write go on. The hook is set after Buy, so the list starts with what the tap causes.
  engine::atomic_file_testing::SetHook([&](engine::AtomicWriteStep step, const fs::path& temp) {
    if (step == engine::AtomicWriteStep::Open) written.push_back(temp.filename().string().substr(0, temp.filename().string().find(".tmp-")));
    return std::error_code{};
  });
  PressBuy(world);
  world.RunFrames(3);
  engine::atomic_file_testing::SetHook({});
  EXPECT_EQ(written, kWrites);
  EXPECT_EQ(SaveManager::Instance()->save()->coins, 800);
  services::purchases::SetPurchases(nullptr);
  services::SetRemoteConfig(nullptr);
}

TEST(PurchaseUnderKills, AKillAtAnyStepGivesTheCoinsExactlyOnce) {
  using engine::AtomicWriteStep;
  const std::vector<AtomicWriteStep> steps = {AtomicWriteStep::Open,  AtomicWriteStep::Write,
                                              AtomicWriteStep::SyncFile, AtomicWriteStep::Close,
                                              AtomicWriteStep::Rename, AtomicWriteStep::SyncFolder};
  services::SetRemoteConfig(std::make_shared<services::ScriptedRemoteConfig>());
  for (size_t write = 0; write < kWrites.size(); ++write)
    for (auto step : steps) {
      SCOPED_TRACE("killed at " + std::string(engine::AtomicWriteStepName(step)) + " of write " +
                   std::to_string(write) + " (" + kWrites[write] + ")");
      test::TempDir dir;
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      // The child plays the game up to the kill. It leaves through _exit, which runs no
      // destructors and no exit handlers, so nothing is flushed or tidied up that a real kill
      // would have left undone.
      if (child == 0) {
        engine::World world;
        InstallTestStore(dir.path());
        StartGame(world, dir.path());
        services::purchases::Purchases()->Buy("coins_700");
        int seen = -1;
        engine::atomic_file_testing::SetHook([&](AtomicWriteStep at, const fs::path&) {
          // seen starts at -1 and rises at each Open, so the first write is number 0, as in
          // kWrites. The hook runs before its step is carried out: an exit at Rename leaves the
          // old file in place, while at SyncFolder the new one already has its name.
          if (at == AtomicWriteStep::Open) ++seen;
          if (seen == static_cast<int>(write) && at == step) _exit(0);
          return std::error_code{};
        });
        PressBuy(world);
        world.RunFrames(3);
        _exit(1);  // never reached the step
      }
      int status = 0;
      waitpid(child, &status, 0);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "killed where planned";

      // The purchase exists once the ledger holds it; before that nothing was bought.
      const bool bought = write > 0 || step == AtomicWriteStep::SyncFolder;
      // Nothing is bought in these runs; starting the game must itself finish what the ledger or
      // the journal left open. The first start brings the coins to 800, from 100 plus 700, or
      // leaves 100 if the kill came before the ledger was renamed into place. The second start
      // shows that the same purchase isn't credited again.
      for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("start " + std::to_string(run + 1) + " after the kill");
        engine::World world;
        auto store = InstallTestStore(dir.path());
        auto* saves = StartGame(world, dir.path());
        EXPECT_EQ(saves->save()->coins, bought ? 800 : 100);
        EXPECT_EQ(saves->save()->userInfo->ads, !bought);
        const auto ledger = dir / "test_store_ledger.json";
        const std::string pending = fs::exists(ledger) ? test::ReadBytes(ledger) : "";
        EXPECT_EQ(pending.find("coins_700"), std::string::npos) << "nothing left pending: " << pending;
      }
    }
  services::purchases::SetPurchases(nullptr);
  services::SetRemoteConfig(nullptr);
}

TEST_F(ShopTest, APurchaseWhoseSaveFailsIsTakenBackAndStaysPending) {
  StartGame(world, dir.path());
  save().coins = 100;
  // Only the rename of the save file fails, picked out by the start of its temporary name; other
  // writes go through. The coins have been added in memory by then, so they and the ads flag must
  // be put back, or the later delivery would credit them twice.
  engine::atomic_file_testing::SetHook([](engine::AtomicWriteStep step, const fs::path& temp) {
    if (step == engine::AtomicWriteStep::Rename && temp.filename().string().rfind("01bdf2e457674", 0) == 0)
      return std::make_error_code(std::errc::no_space_on_device);
    return std::error_code{};
  });
  Buy("coins_700");
  // The hook has to be gone before DeliverPending, or the second attempt would fail to save as
  // well.
  engine::atomic_file_testing::SetHook({});
  EXPECT_EQ(save().coins, 100);
  EXPECT_TRUE(save().userInfo->ads);
  EXPECT_EQ(store->pending.size(), 1u) << "the store delivers it again";
  EXPECT_TRUE(store->finished.empty());
  store->DeliverPending();
  world.RunFrames(1);
  EXPECT_EQ(save().coins, 800);
  EXPECT_TRUE(store->pending.empty());
}

}  // namespace
