// The dialogs services draw, drawn by the desktop renderer in French,
// Japanese and Arabic: each card in the game's panel colour with round
// corners, every text laid out inside its box and its card (on the screen)
// without being cut short.
// With KELVASH_DIALOG_SHOTS naming a folder, each picture is also written
// there as <dialog>_<locale>.png for a person to look at.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/sdl2_renderer.h"
#include "app/sdl2_text.h"
#include "app/service_dialogs.h"
#include "app/ui_authoring.h"
#include "engine/application.h"
#include "engine/draw_list.h"
#include "engine/graphics.h"
#include "engine/input.h"
#include "engine/world.h"
#include "kelvash/localization/localization_manager.h"
#include "kelvash/localization/translation_loader.h"
#include "services/account_dialog.h"
#include "services/device_login.h"
#include "services/dialog_look.h"
#include "services/embedded_review.h"
#include "services/house_ads.h"
#include "services/test_store.h"
#include "support/rest_backend.h"
#include "support/software_screen.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

struct Shot {
  const char* dialog;
  const char* locale;
};
// GoogleTest finds this overload by its signature and prints a failing parameter as, for example,
// rating_fr instead of raw bytes.
void PrintTo(const Shot& s, std::ostream* os) { *os << s.dialog << "_" << s.locale; }

// Each case opens one dialog in one locale on a bare scene, draws it into the software surface,
// then checks both the pixels and the renderer's record of the frame.
class ServiceDialogDrawing : public test::SoftwareScreen<::testing::TestWithParam<Shot>> {
 protected:
  void SetUp() override {
    SoftwareScreen::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so without this check the
    // setup would go on without a working screen.
    if (HasFatalFailure()) return;
    world.application().SetContentPath(KELVASH_CONTENT_DIR);
    // The same 720 x 1280 is the limit for text positions at the end of the test; change both
    // together.
    world.input().SetScreenSize({720, 1280});
    world.RegisterScene("MainMenu", [](engine::World& w) {
      auto* camera = w.CreateObject("Main Camera");
      camera->AddComponent<engine::Camera>([](engine::Camera& c) { c.backgroundColor = app::palette::kBackground; });
      auto* canvas = w.CreateObject("Canvas");
      canvas->AddComponent<engine::Canvas>();
    });
    world.LoadSceneNow("MainMenu");
    // The player's table, chosen as the save would choose it.
    auto tables = kelvash::localization::LoadTranslationTables("en");
    world.CreateObject("LocalizationManager")
        ->AddComponent<kelvash::localization::LocalizationManager>([&](kelvash::localization::LocalizationManager& m) {
          m.localesTranslations = tables;
          m.defaultTrans = kelvash::localization::FindTable(tables, "en");
          m.currentTrans = kelvash::localization::FindTable(tables, GetParam().locale);
        });
    // The look is shared beyond this fixture, so the current one is kept before the game's is
    // installed, and TearDown puts it back for later tests.
    saved = services::dialogs::CurrentLook();
    app::InstallServiceDialogLook();
  }
  void TearDown() override {
    services::dialogs::SetLook(saved);
    SoftwareScreen::TearDown();
  }

  // Waiting for the ad service first means that work it has finished and posted to the main thread
  // is there for this step to run, which keeps the number of frames needed predictable.
  void Frame() {
    if (ads) ads->WaitIdle();
    world.Step(1.0f / 60);
  }
  // Returns null when nothing matches. The walk does not stop at a hit, so among several live
  // objects of one name the last visited wins.
  engine::GameObject* Find(const std::string& name) {
    engine::GameObject* found = nullptr;
    world.ForEachObject([&](engine::GameObject& o) {
      if (o.name() == name && !o.IsDestroyed()) found = &o;
    });
    return found;
  }
  // Compares 0..255 channels with 0..1 floats, allowing a difference of 6 and ignoring alpha. For
  // a wanted 0.5, which is 127.5, values from 122 to 133 pass.
  static bool Near(SDL_Color c, engine::Color want) {
    auto close = [](Uint8 got, float v) { return std::abs(got - v * 255) <= 6; };
    return close(c.r, want.r) && close(c.g, want.g) && close(c.b, want.b);
  }
  // Walks up the parents; the root counts as under itself, and a null object gives false.
  static bool IsUnder(engine::GameObject* o, engine::GameObject* root) {
    for (; o; o = o->parent())
      if (o == root) return true;
    return false;
  }

  test::TempDir dir;
  test::RestBackend server;
  engine::World world;
  services::dialogs::Look saved;
  // A member, not a local of the test, because Frame waits on it. It is declared after the world,
  // whose main thread its executor posts to, so it is destroyed first.
  std::shared_ptr<services::ads::HouseAdsService> ads;
};

// All services are built for every case, but only the branch for the named dialog opens one. Each
// branch leaves the names of the dialog's root and card for the common checks below.
TEST_P(ServiceDialogDrawing, RoundPanelCardsAndEveryTextInsideItsBox) {
  const std::string dialog = GetParam().dialog;
  services::EmbeddedReviewService review;
  auto folder = std::make_shared<services::local::LocalAccountFolder>(dir / "accounts");
  auto store = std::make_shared<services::purchases::TestStore>(
      std::vector<services::purchases::Product>{{"coins_700", 700, "4.99 €"}}, dir / "ledger.json");
  services::online::DeviceLoginSocial social{server.Config(), services::online::DeviceLoginSocial::Options{20ms, 3}};
  services::ads::HouseAdsOptions adOptions;
  // Without a delay, a loaded ad is ready after the few frames run below.
  adOptions.loadDelay = 0ms;
  ads = std::make_shared<services::ads::HouseAdsService>(
      services::ads::MainThreadExecutor{world.mainThread().poster()}, adOptions);
  std::shared_ptr<services::ads::RewardedAd> video;
  std::shared_ptr<services::ads::InterstitialAd> interstitial;

  std::string rootName, cardName;
  if (dialog == "rating") {
    auto request = review.RequestReviewFlow();
    Frame();
    review.LaunchReviewFlow(request.GetResult());
    rootName = services::EmbeddedReviewService::kDialogName;
    cardName = "RateDialogCard";
  } else if (dialog == "local_login") {
    // The names mix plain Latin, an accented letter and Cyrillic, so the account list needs more
    // than ASCII glyphs in every locale.
    for (const char* name : {"Ann", "Björn", "Юлия"}) folder->CreateOrFindAccount(name);
    services::local::OpenAccountDialog(folder, [](auto) {});
    Frame();
    Find("AccountDialogCreate")->GetComponent<engine::Button>()->OnTap();  // no name typed: the refusal shows
    rootName = services::local::AccountDialog::kName;
    cardName = "AccountDialogCard";
  } else if (dialog == "device_login") {
    server.AddSocialUser("fb-device-token", "1001", "ann@example.com");
    server.SetDeviceLogin(100000, test::RestBackend::DeviceAnswer::Approve, "fb-device-token");
    social.LogInWithReadPermissions({"public_profile"}, [](auto) {});
    // The login code comes from the server, so frames run until its text is filled in, for five
    // seconds at most. Running out of time does not fail here; the loop just ends and the later
    // checks decide.
    for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;) {
      Frame();
      auto* code = Find("DeviceLoginCode");
      if (code && !code->GetComponent<engine::Text>()->text.empty()) break;
      std::this_thread::sleep_for(2ms);
    }
    rootName = services::online::DeviceLoginSocial::kDialogName;
    cardName = "DeviceLoginCard";
  } else if (dialog == "test_store") {
    store->Buy("coins_700");
    rootName = services::purchases::TestStore::kDialogName;
    cardName = "Card";
  } else if (dialog == "rewarded_video" || dialog == "interstitial") {
    if (dialog == "rewarded_video") {
      video = ads->CreateRewardedAd("unit");
      video->LoadAd({});
    } else {
      interstitial = ads->CreateInterstitialAd("unit");
      interstitial->LoadAd({});
    }
    Frame();
    Frame();
    video ? video->Show() : interstitial->Show();
    rootName = services::ads::kAdOverlayName;
    cardName = "Card";
  }
  // One more frame lets the opened dialog settle in the world before it is looked up and drawn.
  Frame();
  auto* root = Find(rootName);
  ASSERT_NE(root, nullptr);
  // The card is searched under its root because the name Card is used by both the store and the ad
  // dialogs.
  auto* card = root->FindChild(cardName);
  ASSERT_NE(card, nullptr);

  Draw(world);
  // Written before the pixel and text checks, so a case that fails those still leaves its picture.
  if (const char* folder = std::getenv("KELVASH_DIALOG_SHOTS")) {
    std::filesystem::create_directories(folder);
    const auto file = std::filesystem::path(folder) / (dialog + "_" + GetParam().locale + ".png");
    EXPECT_EQ(IMG_SavePNG(surface, file.c_str()), 0) << IMG_GetError();
  }

  const auto& frame = renderer->lastFrame();
  // Stays empty if the card drew nothing, which the assertion below catches. If the card has
  // several draw items, the last one's rectangle is used.
  std::optional<engine::ScreenRect> cardRect;
  for (const auto& item : frame.items)
    if (item.object == card) cardRect = item.rect;
  ASSERT_TRUE(cardRect);
  const auto& r = *cardRect;
  const auto look = services::dialogs::CurrentLook();
  // The card is the game's panel colour along its edges and round at its corners.
  EXPECT_TRUE(Near(At(r.x + r.w / 2, r.y + 4), look.card));
  // Both edge samples lie at the middle of a side and four pixels in, away from the corners and
  // any softened edge.
  EXPECT_TRUE(Near(At(r.x + 4, r.y + r.h / 2), look.card));
  // The far side uses -3 because the last pixel is at w - 1: for x = 100 and w = 200 the samples
  // are 102 and 297, each two in from its edge. With a radius of 10 such a pixel lies about 7.5 x
  // 1.41 = 10.6 from the arc's centre, so it is outside the card.
  for (auto [x, y] : {std::pair{r.x + 2, r.y + 2}, std::pair{r.x + r.w - 3, r.y + 2}, std::pair{r.x + 2, r.y + r.h - 3},
                      std::pair{r.x + r.w - 3, r.y + r.h - 3}})
    EXPECT_FALSE(Near(At(x, y), look.card)) << "a square corner at " << x << "," << y;

  // Every text of the dialog, laid out as the window lays it out, lies inside
  // its box and the card, whole.
  app::TextShaper shaper;
  app::TextLayouter layouter(shaper);
  int texts = 0;
  for (const auto& item : frame.items) {
    if (item.kind != engine::DrawKind::Text || !IsUnder(item.object, root)) continue;
    const auto* text = static_cast<const engine::Text*>(item.graphic);
    const auto placed = layouter.Place(item, 1);
    // Empty texts have nothing to measure and are not counted.
    if (!placed.layout || placed.layout->lines.empty()) continue;
    ++texts;
    SCOPED_TRACE(item.object->name() + ": " + text->text);
    EXPECT_FALSE(placed.layout->truncated) << "cut short";
    const auto& g = placed.rect;
    // The text's own box gets one unit of slack on each side; the screen and the card get none.
    EXPECT_GE(g.x, item.rect.x - 1);
    EXPECT_LE(g.x + g.w, item.rect.x + item.rect.w + 1);
    EXPECT_GE(g.y, item.rect.y - 1);
    EXPECT_LE(g.y + g.h, item.rect.y + item.rect.h + 1);
    EXPECT_GE(g.x, 0);
    EXPECT_LE(g.x + g.w, 720);
    EXPECT_GE(g.y, 0);
    EXPECT_LE(g.y + g.h, 1280);
    if (!r.Contains(item.rect.center())) continue;  // the ad's close button sits in the window's corner
    EXPECT_GE(g.x, r.x);
    EXPECT_LE(g.x + g.w, r.x + r.w);
    EXPECT_GE(g.y, r.y);
    EXPECT_LE(g.y + g.h, r.y + r.h);
  }
  // Keeps the loop from passing without having checked anything, for instance if no text item were
  // found under the root.
  EXPECT_GE(texts, 3);
}

// Six dialogs in three locales make 18 cases, named like test_store_ar.
INSTANTIATE_TEST_SUITE_P(DialogsAndLocales, ServiceDialogDrawing, ::testing::ValuesIn([] {
                           std::vector<Shot> shots;
                           for (const char* dialog : {"rating", "local_login", "device_login", "test_store",
                                                      "rewarded_video", "interstitial"})
                             for (const char* locale : {"fr", "jp", "ar"}) shots.push_back({dialog, locale});
                           return shots;
                         }()),
                         [](const auto& info) { return std::string(info.param.dialog) + "_" + info.param.locale; });

}  // namespace
