// The dialogs services draw over the game take their words and shapes from
// the look the game hands them: every text through its translate, every
// card and button in its rounded shape, every text readable on what it
// lies on, every button a finger's size; and the words fall back to the dialog's own English wherever the
// game has none.
#include "services/dialog_look.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/draw_list.h"
#include "engine/frame_loop.h"
#include "engine/graphics.h"
#include "engine/platform.h"
#include "engine/world.h"
#include "services/account_dialog.h"
#include "services/device_login.h"
#include "services/embedded_review.h"
#include "services/house_ads.h"
#include "services/test_store.h"
#include "support/rest_backend.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using services::dialogs::Look;
using services::dialogs::Say;

// Puts the look back as it was when the test ends.
class LookGuard {
 public:
  explicit LookGuard(Look look) : saved_(services::dialogs::CurrentLook()) { services::dialogs::SetLook(std::move(look)); }
  ~LookGuard() { services::dialogs::SetLook(saved_); }

 private:
  Look saved_;
};

Look Translating(std::map<std::string, std::string> table) {
  Look look;
  look.translate = [table](const std::string& key) {
    auto it = table.find(key);
    return it == table.end() ? key : it->second;  // as the game's tables do: the key itself when missing
  };
  return look;
}

struct SayCase {
  const char* name;
  bool withTranslate;
  std::map<std::string, std::string> table;
  std::string expected;
};

TEST(DialogLookTest, SayFallsBackToTheDialogsOwnEnglish) {
  const SayCase cases[] = {
      {"no translate set", false, {}, "Buy"},
      {"the key is missing", true, {{"other", "Autre"}}, "Buy"},
      {"translated as itself", true, {{"buy", "buy"}}, "Buy"},
      {"an empty text", true, {{"buy", ""}}, "Buy"},
      {"translated", true, {{"buy", "Acheter"}}, "Acheter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LookGuard guard(c.withTranslate ? Translating(c.table) : Look{});
    EXPECT_EQ(Say("buy", "Buy"), c.expected);
  }
}

TEST(DialogLookTest, APlaceholderIsFilledAndNeverLost) {
  const SayCase cases[] = {
      {"translated with it", true, {{"ad_reward_in", "Récompense dans :nb"}}, "Récompense dans 5"},
      {"before the words", true, {{"ad_reward_in", ":nb s avant la récompense"}}, "5 s avant la récompense"},
      {"twice", true, {{"ad_reward_in", ":nb (:nb)"}}, "5 (5)"},
      // A translation that dropped the number would hide the countdown.
      {"translation lost it", true, {{"ad_reward_in", "Récompense bientôt"}}, "Reward in 5"},
      {"no translate set", false, {}, "Reward in 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LookGuard guard(c.withTranslate ? Translating(c.table) : Look{});
    EXPECT_EQ(Say("ad_reward_in", "Reward in :nb", ":nb", "5"), c.expected);
  }
}

// WCAG's relative luminance and contrast ratio.
double Luminance(const engine::Color& c) {
  auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}
double Contrast(const engine::Color& a, const engine::Color& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every dialog of the services, opened over a menu in a world of its own.
class ServiceDialogs : public ::testing::Test {
 protected:
  // Texts come back marked with their key, so a text that did not come
  // through the look shows up; filled-in texts keep their placeholder.
  static Look Marking() {
    Look look;
    look.translate = [](const std::string& key) {
      static const std::map<std::string, std::string> placeholders = {{"ad_reward_in", ":nb"},
                                                                      {"ad_ends_in", ":nb"},
                                                                      {"store_coins", ":nb"},
                                                                      {"store_price", ":price"},
                                                                      {"login_enter_code", ":url"}};
      auto it = placeholders.find(key);
      return "<" + key + ">" + (it == placeholders.end() ? "" : " " + it->second);
    };
    return look;
  }

  void SetUp() override {
    server.AddSocialUser("fb-device-token", "1001", "ann@example.com");
    world.RegisterScene("MainMenu", [](engine::World& w) {
      auto* canvas = w.CreateObject("Canvas");
      canvas->AddComponent<engine::Canvas>();
    });
    world.LoadSceneNow("MainMenu");
    world.input().SetScreenSize(platform.screenSize());
    Frame();
  }

  void Frame() {
    if (ads) ads->WaitIdle();
    loop.Frame(world, platform, 1.0f / 60);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  template <class F>
  bool FramesUntil(F done) {
    for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;) {
      Frame();
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }

  engine::GameObject* Find(const std::string& name) {
    engine::GameObject* found = nullptr;
    world.ForEachObject([&](engine::GameObject& o) {
      if (o.name() == name && !o.IsDestroyed()) found = &o;
    });
    return found;
  }
  std::string TextOf(engine::GameObject* root, const std::string& name) {
    if (!root) return "<none>";
    engine::GameObject* found = nullptr;
    std::function<void(engine::GameObject*)> walk = [&](engine::GameObject* o) {
      if (o->name() == name) found = o;
      for (auto& child : o->children()) walk(child.get());
    };
    walk(root);
    auto* text = found ? found->GetComponentInChildren<engine::Text>(true) : nullptr;
    return text ? text->text : "<none>";
  }

  // The texts under `root` that did not come through the look, its images
  // that are not the look's rounded shape, and the texts drawn with too
  // little contrast on what lies under them.
  std::vector<std::string> Faults(engine::GameObject* root, const Look& look, const std::vector<std::string>& ownTexts) {
    std::vector<std::string> faults;
    std::function<void(engine::GameObject*, bool)> walk = [&](engine::GameObject* o, bool top) {
      if (auto* text = o->GetComponent<engine::Text>(); text && !text->text.empty()) {
        const bool own = std::find(ownTexts.begin(), ownTexts.end(), text->text) != ownTexts.end();
        if (!own && text->text.rfind("<", 0) != 0) faults.push_back("text not from the tables: " + text->text);
      }
      // The dim and the ad's backdrop cover the window; everything else is a shape.
      if (auto* image = o->GetComponent<engine::Image>(); image && !top && o->name() != "Backdrop" &&
                                                          image->sprite != look.rounded)
        faults.push_back("square image: " + o->name());
      for (auto& child : o->children()) walk(child.get(), false);
    };
    walk(root, true);

    const auto& items = loop.lastFrame().items;
    int drawn = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].kind != engine::DrawKind::Text || !IsUnder(items[i].object, root)) continue;
      ++drawn;
      // What the text lies on: the last opaque picture drawn before it under its middle.
      std::optional<engine::Color> under;
      for (size_t j = 0; j < i; ++j)
        if (items[j].kind == engine::DrawKind::Image && items[j].color.a >= 0.9f &&
            items[j].rect.Contains(items[i].rect.center()))
          under = items[j].color;
      if (!under) {
        faults.push_back("text on nothing: " + items[i].object->name());
      } else if (Contrast(items[i].color, *under) < 4.5) {
        faults.push_back("low contrast (" + std::to_string(Contrast(items[i].color, *under)) +
                         "): " + items[i].object->name());
      }
    }
    if (drawn < 3) faults.push_back("only " + std::to_string(drawn) + " texts drawn");
    // Every button a finger can hit: at least 88 points each way.
    for (const auto& item : items)
      if (item.object && item.object->GetComponent<engine::Button>() && IsUnder(item.object, root) &&
          (item.rect.w < 88 || item.rect.h < 88))
        faults.push_back("small button: " + item.object->name());
    return faults;
  }
  static bool IsUnder(engine::GameObject* o, engine::GameObject* root) {
    for (; o; o = o->parent())
      if (o == root) return true;
    return false;
  }

  test::TempDir dir;
  test::RestBackend server;
  engine::World world;
  engine::HeadlessPlatform platform;
  engine::FrameLoop loop;
  std::shared_ptr<services::ads::HouseAdsService> ads;
};

TEST_F(ServiceDialogs, EveryTextComesThroughTheLookOnItsShapesAndReadsWell) {
  LookGuard guard(Marking());
  const Look look = services::dialogs::CurrentLook();
  struct Opened {
    const char* name;
    std::function<engine::GameObject*()> open;
    std::vector<std::string> ownTexts;  // what the player typed or the service was told, and the close mark
  };
  services::EmbeddedReviewService review;
  auto folder = std::make_shared<services::local::LocalAccountFolder>(dir / "accounts");
  folder->CreateOrFindAccount("Ann");
  auto store = std::make_shared<services::purchases::TestStore>(
      std::vector<services::purchases::Product>{{"coins_700", 700, "4.99 €"}}, dir / "ledger.json");
  services::online::DeviceLoginSocial social{server.Config(), services::online::DeviceLoginSocial::Options{20ms, 3}};
  server.SetDeviceLogin(1000, test::RestBackend::DeviceAnswer::Approve, "fb-device-token");
  services::ads::HouseAdsOptions adOptions;
  adOptions.loadDelay = 0ms;
  adOptions.countdownSeconds = 1;
  ads = std::make_shared<services::ads::HouseAdsService>(
      services::ads::MainThreadExecutor{world.mainThread().poster()}, adOptions);
  auto video = ads->CreateRewardedAd("unit");
  auto interstitial = ads->CreateInterstitialAd("unit");
  std::shared_ptr<services::ads::RewardedInterstitialAd> doubling;

  const Opened dialogs[] = {
      {"rating",
       [&]() -> engine::GameObject* {
         auto request = review.RequestReviewFlow();
         Frame();
         review.LaunchReviewFlow(request.GetResult());
         Frame();
         return Find(services::EmbeddedReviewService::kDialogName);
       },
       {}},
      {"local login",
       [&]() -> engine::GameObject* {
         services::local::OpenAccountDialog(folder, [](auto) {});
         Frame();
         // Log in with no name: the refusal shows too.
         Find("AccountDialogCreate")->GetComponent<engine::Button>()->OnTap();
         Frame();
         return Find(services::local::AccountDialog::kName);
       },
       {"Ann"}},
      {"device login",
       [&]() -> engine::GameObject* {
         social.LogInWithReadPermissions({"public_profile"}, [](auto) {});
         if (!FramesUntil([&] { return TextOf(Find("DeviceLoginDialog"), "DeviceLoginCode") == "A1B2C3"; }))
           return nullptr;
         return Find(services::online::DeviceLoginSocial::kDialogName);
       },
       {"A1B2C3"}},
      {"test store",
       [&]() -> engine::GameObject* {
         store->Buy("coins_700");
         Frame();
         return Find(services::purchases::TestStore::kDialogName);
       },
       {}},
      {"rewarded video",
       [&]() -> engine::GameObject* {
         video->LoadAd({});
         Frames(2);
         video->Show();
         Frame();
         return Find(services::ads::kAdOverlayName);
       },
       {"X"}},
      {"interstitial",
       [&]() -> engine::GameObject* {
         interstitial->LoadAd({});
         Frames(2);
         interstitial->Show();
         Frame();
         return Find(services::ads::kAdOverlayName);
       },
       {"X"}},
      {"double coins",
       [&]() -> engine::GameObject* {
         ads->LoadRewardedInterstitialAd("unit", {}, [&](auto ad, auto) { doubling = ad; });
         Frames(2);
         if (!doubling) return nullptr;
         doubling->Show([](auto) {});
         Frame();
         return Find(services::ads::kAdOverlayName);
       },
       {"X"}},
  };
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.name);
    auto* root = d.open();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Faults(root, look, d.ownTexts), std::vector<std::string>{});
    if (std::string(d.name) == "local login") {
      EXPECT_EQ(TextOf(root, "AccountDialogName"), "<account_name_hint>");
      EXPECT_EQ(TextOf(root, "AccountDialogMessage"), "<account_name_needed>");
    }
    if (std::string(d.name) == "device login") {
      // The address kept left to right inside any sentence.
      EXPECT_EQ(TextOf(root, "DeviceLoginAddress"), "<login_enter_code> \u2066https://www.facebook.com/device\u2069");
    }
    if (std::string(d.name) == "test store") {
      EXPECT_EQ(TextOf(root, "Product"), "<store_coins> 700");
      EXPECT_EQ(TextOf(root, "Price"), "<store_price> 4.99 €");
    }
    if (root->name() == services::ads::kAdOverlayName) {
      const bool rewarded = std::string(d.name) != "interstitial";
      EXPECT_EQ(TextOf(root, "Countdown"), rewarded ? "<ad_reward_in> 1" : "<ad_ends_in> 1");
      Frames(70);
      EXPECT_EQ(TextOf(root, "Countdown"), rewarded ? "<ad_reward_earned>" : "<ad_thanks_watching>");
      EXPECT_EQ(Faults(root, look, d.ownTexts), std::vector<std::string>{});
    }
    world.Destroy(root);
    Frames(2);
  }
}

}  // namespace
