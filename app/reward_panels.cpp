/*
 * Builds the reward, shop and settings panels of a scene and the small widgets around them,
 * placing parts from fixed layout boxes. Each panel is made of a root, which is switched on and
 * off, and a content card that holds most of its parts; builders leave the root inactive, and a
 * top bar button opens the panel by activating it. Game behaviour lives in components such as
 * ShopManager, GiftHandler and ConfigModal, which are handed references to the parts they drive.
 * AuthorRewardPanels comes first, since AuthorPanelButtons and ConnectSettings work on the panels
 * it returns.
 */
#include "app/reward_panels.h"

#include <algorithm>

#include <string>
#include <vector>

#include "engine/application.h"
#include "kelvash/localization/localization_manager.h"
#include "kelvash/gift/daily_rewards.h"
#include "kelvash/gift/gift_handler.h"
#include "kelvash/helper/fps_displayer.h"
#include "kelvash/helper/game_link.h"
#include "kelvash/shop/shop_manager.h"
#include "kelvash/shop/shop_promo.h"
#include "kelvash/game/config_modal.h"
#include "kelvash/game/game_loader.h"
#include "kelvash/ui/modal.h"
#include "kelvash/ui/small_widgets.h"
#include "kelvash/setting/game_settings.h"
#include "services/links.h"
#include "services/purchases.h"

namespace app {
namespace {

using engine::GameObject;
using palette::kGold;
using palette::kInk;
using palette::kPanel;
using palette::kSoft;
using palette::kWhite;

constexpr engine::Color kRowTint = palette::kRow;  // a row on a panel

namespace shop_layout {
// A Box reads centre x, top, width, height, in its parent's coordinates. The title below therefore
// spans 20 to 532, and the close button starts at 540.
constexpr Box kContent{360, 170, 640, 920};  // five pack rows and their margin
constexpr Box kTitle{276, 24, 512, 70};  // beside the close button, not under it
constexpr Box kShine{320, 96, 600, 48};  // "Special offer" while a promotion runs
constexpr Box kClose{580, 16, 80, 64};
// The fifth row starts at 160 + 4 * 150 = 760 and ends at 896, inside the card's 920. A sixth
// would start at 910 and run past the card, so a longer catalogue needs a taller kContent or a
// smaller pitch.
constexpr float kFirstRow = 160, kRowPitch = 150;
constexpr Box kRow{320, 0, 600, 136};
constexpr Box kRowCoin{60, 34, 64, 64};
constexpr Box kRowCoins{215, 16, 220, 60};
constexpr Box kRowBadge{215, 76, 220, 44};  // the promotion's caption and percentage
constexpr Box kRowBuy{480, 23, 190, 90};
constexpr Box kUnavailable{320, 400, 560, 120};
}  // namespace shop_layout

namespace daily_layout {
constexpr Box kContent{360, 230, 660, 760};
constexpr Box kTitle{286, 24, 532, 70};
constexpr Box kClose{600, 16, 80, 64};
// Four columns have their centres at 90, 250, 410 and 570. With slots 148 wide this leaves 12
// between neighbours and 16 at both edges of the 660 card; the second row ends at 120 + 300 + 280
// = 700 of 760.
constexpr float kSlotLeft = 90, kSlotPitchX = 160, kSlotTop = 120, kSlotPitchY = 300;
constexpr float kSlotWidth = 148, kSlotHeight = 280;
constexpr Box kDay{74, 6, 140, 46};
constexpr Box kCoin{74, 62, 64, 64};
constexpr Box kAmount{74, 130, 140, 54};
constexpr Box kClaim{74, 196, 128, 72};
constexpr Box kClaimed{74, 194, 72, 72};
// Coins by day, index 0 being day 1, so day 8 pays 100. The panel's loop runs to 8 and reads this
// by index, so the two lengths must change together.
const int kAmounts[8] = {10, 15, 20, 25, 30, 40, 50, 100};
}  // namespace daily_layout

namespace gift_layout {
constexpr Box kContent{360, 330, 560, 560};
constexpr Box kTitle{236, 24, 432, 70};
constexpr Box kClose{500, 16, 80, 64};
constexpr Box kCoin{280, 120, 140, 140};
constexpr Box kAmount{280, 266, 300, 72};
// On the panel's root, over the card, so the driver finds "GiftPanel/Claim".
constexpr Box kClaim{360, 720, 320, 100};
// Covers nearly the same place as kClaim, because the gift handler is given the two as
// alternatives. Both are in canvas coordinates: the card spans 330 to 890, so they fall in its
// lower part.
constexpr Box kTaken{360, 705, 460, 110};
constexpr Box kFollow{360, 830, 320, 50};
// Used both for the amount printed on the panel and for the amount claimed, so the two cannot
// drift apart.
constexpr int kGift = 25;
}  // namespace gift_layout

namespace settings_layout {
constexpr Box kContent{360, 130, 620, 1020};
constexpr Box kTitle{266, 24, 492, 70};
constexpr Box kClose{560, 16, 80, 64};
constexpr Box kSoundLabel{190, 120, 300, 80};
constexpr Box kSoundToggle{470, 124, 180, 72};
constexpr Box kLoginLabel{190, 210, 300, 80};
constexpr Box kLoginToggle{470, 214, 180, 72};
constexpr Box kUserId{310, 292, 560, 40};
// Tops for the four link buttons, which replace the 0 in kLink. The last is at 350 + 3 * 100 = 650
// and ends at 734, which leaves room above the restart button at 760.
constexpr float kLinkTop = 350, kLinkPitch = 100;
constexpr Box kLink{310, 0, 480, 84};
constexpr Box kRestart{310, 760, 480, 96};
constexpr Box kMenu{310, 876, 480, 96};
}  // namespace settings_layout

// Closing goes through Modal::Close rather than switching the root off directly, so whatever the
// modal does on closing is not skipped.
GameObject* CloseButton(engine::World& w, GameObject* content, const Box& box, Modal* modal) {
  auto* close = Button(w, content, {.name = "CloseButton", .box = box, .text = "X"});
  OnClick(close, *modal, [modal] { modal->Close(); });
  return close;
}

// The Modal sits on the root, the object that OpenWith activates, while _content points at the
// card inside it. The event name differs for each panel, which lets the openings be told apart.
Modal* AsModal(const PanelParts& panel, const char* openEvent) {
  auto* modal = panel.root->AddComponent<Modal>([&](Modal& m) {
    m._content = panel.content->shared_from_this();
    m._openEventName = openEvent;
  });
  return modal;
}

// Holds a reference to the panel's root and looks it up at the tap, so a tap after the panel has
// gone does nothing. The modal itself must not be null when this is called.
void OpenWith(GameObject* button, Modal* modal) {
  OnClick(button, *modal, [ref = RefOf(modal->gameObject())] {
    if (auto* o = ref.get()) o->SetActive(true);
  });
}

// One pack: its coins, the promotion's caption and badge, the buy button.
kelvash::shop::ShopPromoDisplayer* PackRow(engine::World& w, GameObject* content, int index,
                                           const services::purchases::Product& product) {
  using namespace shop_layout;
  // The shared row box has top 0; the index gives the real one. Index 2 gives 160 + 150 * 2 = 460.
  Box row = kRow;
  row.top = kFirstRow + kRowPitch * static_cast<float>(index);
  auto* card = Image(w, content, "PackRow_" + product.id, row, {.shape = Shape::Rounded, .color = kRowTint});
  Image(w, card->gameObject(), "Coin", kRowCoin, {.shape = Shape::Coin, .preserveAspect = true, .takesHits = false});
  // The cast to a whole number keeps decimals out of the label; any fraction in the payout would
  // be cut off, not rounded.
  const long long coins = static_cast<long long>(product.payout);
  Label(w, card->gameObject(), "Coins", kRowCoins, {.text = std::to_string(coins), .size = 40, .color = kGold, .bold = true});
  auto* badge = Rect(w, card->gameObject(), "Promo", kRowBadge);
  // Caption and percentage fill the 220 wide badge side by side: 0 to 150, then 150 to 220. Both
  // start without text and are handed to the displayer below.
  auto* caption = Label(w, badge, "Caption", {75, 0, 150, 44}, {.size = 24, .color = kSoft});
  auto* percent = Label(w, badge, "Percent", {185, 0, 70, 44}, {.size = 28, .color = kGold, .bold = true});
  auto* buy = Button(w, card->gameObject(), {.name = "Pack_" + product.id, .box = kRowBuy, .text = product.price, .fontSize = 32});
  // The id is copied, because `product` refers to a list local to ShopPanel that is gone by the
  // time of a tap. The shop manager is looked up at the tap too, and without one the tap does
  // nothing.
  OnClick(buy, *buy->GetComponent<engine::Button>(), [id = product.id] {
    if (auto* shop = kelvash::shop::ShopManager::Instance()) shop->Buy(id);
  });
  return badge->AddComponent<kelvash::shop::ShopPromoDisplayer>([&](kelvash::shop::ShopPromoDisplayer& d) {
    d.promoTxt = caption->RefTo<engine::Text>();
    d.priceTxt = percent->RefTo<engine::Text>();
    d.price = kelvash::shop::PriceTier(product.id);
  });
}

// The rows are built once from the store's catalogue at this moment, so a product that appears
// later has no row until the panel is authored again.
Modal* ShopPanel(engine::World& w, GameObject* canvas,
                 const std::shared_ptr<engine::BoolEventChannel>& firebaseInitialzed) {
  using namespace shop_layout;
  auto panel = Panel(w, canvas, {.name = "ShopModal", .content = kContent});
  auto* modal = AsModal(panel, "shop_opened");
  Label(w, panel.content, "Title", kTitle, {.key = "shop", .size = 48, .color = kGold, .bold = true});
  auto* shine = Image(w, panel.content, "Shine", kShine, {.shape = Shape::Rounded, .color = kGold, .takesHits = false});
  Label(w, shine->gameObject(), "Label", {300, 0, 600, 48}, {.key = "promo", .size = 30, .color = kInk, .bold = true});
  shine->gameObject()->SetActive(false);
  CloseButton(w, panel.content, kClose, modal);

  std::vector<engine::Ref<kelvash::shop::ShopPromoDisplayer>> displayers;
  // No store and an empty catalogue end the same way: no rows, no displayers, and the
  // "store_unavailable" text in their place.
  const auto store = services::purchases::Purchases();
  const auto products = store ? store->Catalogue() : std::vector<services::purchases::Product>{};
  for (size_t i = 0; i < products.size(); ++i)
    displayers.push_back(PackRow(w, panel.content, static_cast<int>(i), products[i])->RefTo<kelvash::shop::ShopPromoDisplayer>());
  if (products.empty())
    Label(w, panel.content, "Unavailable", kUnavailable, {.key = "store_unavailable", .size = 34});

  auto* promo = panel.content->AddComponent<kelvash::shop::ShopPromo>(
      [&](kelvash::shop::ShopPromo& p) { p.promoDisplayers = displayers; });
  auto* shineIf = panel.content->AddComponent<kelvash::shop::ShineIfPromo>(
      [&](kelvash::shop::ShineIfPromo& s) { s.objectsToEnable = {RefOf(shine->gameObject())}; });
  // One event drives both promotion parts: the row displayers through `promo` and the banner
  // through `shineIf`. The responses may hold plain pointers because both components sit on the
  // same object as this listener.
  panel.content->AddComponent<engine::BoolEventListener>([&](engine::BoolEventListener& l) {
    l.channel = firebaseInitialzed;
    l.response = {[promo](bool ready) { promo->OnRemoteConfigReady(ready); },
                  [shineIf](bool ready) { shineIf->OnRemoteConfigReady(ready); }};
  });
  // Switched off last, once the parts are in place, so the scene starts with the panel closed.
  panel.root->SetActive(false);
  return modal;
}

// Lays out eight day slots, four to a row. Every slot carries its own DayReward with its amount
// and parts, and one DailyRewards on the root is added after them.
Modal* DailyRewardsPanel(engine::World& w, GameObject* canvas) {
  using namespace daily_layout;
  auto panel = Panel(w, canvas, {.name = "DailyRewardsPanel", .content = kContent});
  auto* modal = AsModal(panel, "daily_rewards_opened");
  Label(w, panel.content, "Title", kTitle, {.key = "daily_rewards", .size = 48, .color = kGold, .bold = true});
  CloseButton(w, panel.content, kClose, modal);
  for (int i = 0; i < 8; ++i) {
    // i % 4 picks the column and i / 4 the row: day 6 has i = 5, so column 1 and row 1, which
    // gives centre x 250 and top 420.
    const Box box{kSlotLeft + kSlotPitchX * static_cast<float>(i % 4), kSlotTop + kSlotPitchY * static_cast<float>(i / 4),
                  kSlotWidth, kSlotHeight};
    auto* slot = Image(w, panel.content, "Day_" + std::to_string(i + 1), box,
                       {.shape = Shape::Rounded, .color = kRowTint, .takesHits = false})
                     ->gameObject();
    Label(w, slot, "DayLabel", kDay, {.text = " " + std::to_string(i + 1), .key = "day", .size = 30, .color = kSoft, .bold = true});
    Image(w, slot, "Coin", kCoin, {.shape = Shape::Coin, .preserveAspect = true, .takesHits = false});
    auto* amount = Label(w, slot, "Amount", kAmount, {.size = 36, .color = kGold, .bold = true});
    auto* claimed = Image(w, slot, "Claimed", kClaimed,
                          {.picture = "Assets/Texture/Game/check.svg", .preserveAspect = true, .takesHits = false})
                        ->gameObject();
    auto* claim = Button(w, slot, {.name = "Claim", .box = kClaim, .key = "claim", .fontSize = 30});
    // The check mark and the claim button share one place in the slot, so both start hidden and
    // DayReward is given references to them.
    claimed->SetActive(false);
    claim->SetActive(false);
    auto* day = slot->AddComponent<kelvash::gift::DayReward>([&](kelvash::gift::DayReward& d) {
      d.amount = kAmounts[i];
      d.amountTxt = amount->RefTo<engine::Text>();
      d.successImage = RefOf(claimed);
      d.claimButton = RefOf(claim);
    });
    OnClick(claim, *day, [day] { day->ClaimReward(); });
  }
  panel.root->AddComponent<kelvash::gift::DailyRewards>();
  panel.root->SetActive(false);
  return modal;
}

// Claim, follow and their two replacement texts hang on the root, not the card, so their boxes are
// in canvas coordinates. `settings` may be null; then a tap on the follow button opens nothing.
Modal* GiftPanel(engine::World& w, GameObject* canvas, const std::shared_ptr<const kelvash::setting::GameSettings>& settings) {
  using namespace gift_layout;
  auto panel = Panel(w, canvas, {.name = "GiftPanel", .content = kContent});
  auto* modal = AsModal(panel, "gift_opened");
  Label(w, panel.content, "Title", kTitle, {.key = "daily_gift", .size = 48, .color = kGold, .bold = true});
  CloseButton(w, panel.content, kClose, modal);
  Image(w, panel.content, "Coin", kCoin, {.shape = Shape::Coin, .preserveAspect = true, .takesHits = false});
  Label(w, panel.content, "Amount", kAmount, {.text = "x" + std::to_string(kGift), .size = 48, .color = kGold, .bold = true});
  auto* claim = Button(w, panel.root, {.name = "Claim", .box = kClaim, .key = "claim", .fontSize = 40});
  auto* taken = Label(w, panel.root, "ComeBackTomorrow", kTaken,
                      {.key = "gift_tomorrow", .size = 30, .color = kSoft})
                    ->gameObject();
  taken->SetActive(false);
  auto* follow = Button(w, panel.root, {.name = "FollowUs", .box = kFollow, .key = "follow_us", .tint = kRowTint, .ink = kSoft, .fontSize = 26});
  auto* thanks = Label(w, panel.root, "ThanksForFollowing", kFollow, {.key = "follow_thanks", .size = 26, .color = kSoft})
                     ->gameObject();
  thanks->SetActive(false);
  // Two swaps: the thanks text for the follow button after going to the store, and the "tomorrow"
  // text for the claim button when no gift is available. Both texts start hidden, so the lists
  // must stay paired as they are.
  auto* gift = panel.root->AddComponent<kelvash::gift::GiftHandler>([&](kelvash::gift::GiftHandler& g) {
    g.enableWhenGoToStore = {RefOf(thanks)};
    g.disableWhenGoToStore = {RefOf(follow)};
    g.enableWhenGiftNotAvailable = {RefOf(taken)};
    g.disableWhenGiftNotAvailable = {RefOf(claim)};
  });
  OnClick(claim, *gift, [gift] { gift->DailyRewardClaimed(kGift); });
  // The captured shared pointer keeps the settings alive for as long as this handler exists, and
  // the page address is read at the tap.
  OnClick(follow, *gift, [settings] {
    if (settings) services::links::OpenLink(settings->facebookPage);
  });
  panel.root->SetActive(false);
  return modal;
}

// A switch with its look: a rounded image that turns gold, and "On"/"Off".
engine::Toggle* Switch(engine::World& w, GameObject* parent, const std::string& name, const Box& box) {
  // This image is both the tap area and the part ToggleLook recolours. The label gets no text
  // here; ToggleLook fills it in.
  auto* image = Image(w, parent, name, box, {.shape = Shape::Rounded, .color = kSoft});
  auto* o = image->gameObject();
  auto* toggle = o->AddComponent<engine::Toggle>();
  auto* label = Label(w, o, "Label", {box.width / 2, 0, box.width, box.height}, {.size = 32, .color = kInk, .bold = true});
  o->AddComponent<ToggleLook>([&](ToggleLook& l) {
    l.toggle = toggle->RefTo<engine::Toggle>();
    l.image = image->RefTo<engine::Image>();
    l.label = label->RefTo<engine::Text>();
  });
  return toggle;
}

// Returns the modal, which opens the panel, and the ConfigModal, which still needs its game loader
// from ConnectSettings.
std::pair<Modal*, ConfigModal*> SettingsPanel(engine::World& w, GameObject* canvas,
                                              std::shared_ptr<const kelvash::setting::GameSettings> settings) {
  using namespace settings_layout;
  auto panel = Panel(w, canvas, {.name = "SettingsPanel", .content = kContent});
  auto* modal = AsModal(panel, "settings_opened");
  Label(w, panel.content, "Title", kTitle, {.key = "settings", .size = 48, .color = kGold, .bold = true});
  CloseButton(w, panel.content, kClose, modal);
  Label(w, panel.content, "SoundLabel", kSoundLabel, {.key = "sound", .size = 36});
  auto* sound = Switch(w, panel.content, "SoundToggle", kSoundToggle);
  Label(w, panel.content, "LoginLabel", kLoginLabel, {.key = "logged_in", .size = 36});
  auto* login = Switch(w, panel.content, "LoginToggle", kLoginToggle);
  auto* userId = Label(w, panel.content, "UserId", kUserId, {.size = 24, .color = kSoft});
  // Hidden and empty at the start; ConfigModal holds the reference to its text.
  userId->gameObject()->SetActive(false);
  auto* config = panel.root->AddComponent<ConfigModal>([&](ConfigModal& c) {
    c.settings = settings;
    c.userId = userId->RefTo<engine::Text>();
    c.audioToggle = sound->RefTo<engine::Toggle>();
    c.loginToggle = login->RefTo<engine::Toggle>();
  });
  sound->onValueChanged.Connect(*config, [config](bool on) { config->VolumeChanged(on); });
  struct Link {
    const char* name;
    const char* key;
    // A pointer to the ConfigModal method that the button calls, so one loop can build all four
    // links.
    void (ConfigModal::*open)();
  };
  const Link links[] = {{"LegalButton", "legal", &ConfigModal::OpenLegalLink},
                        {"PrivacyButton", "privacy_policy", &ConfigModal::OpenPrivacyPolicyLink},
                        {"FacebookPageButton", "facebook_page", &ConfigModal::OpenFacebookPage},
                        {"ContactButton", "contact_us", &ConfigModal::MailTo}};
  for (int i = 0; i < 4; ++i) {
    Box box = kLink;
    box.top = kLinkTop + kLinkPitch * static_cast<float>(i);
    auto* b = Button(w, panel.content, {.name = links[i].name, .box = box, .key = links[i].key, .tint = kRowTint, .ink = kWhite, .fontSize = 32});
    // `open` is copied out of the table, since `links` is local and gone before the first tap.
    OnClick(b, *config, [config, open = links[i].open] { (config->*open)(); });
  }
  auto* restart = Button(w, panel.content, {.name = "RestartButton", .box = kRestart, .key = "restart_level"});
  auto* menu = Button(w, panel.content, {.name = "MenuButton", .box = kMenu, .key = "back_to_menu", .tint = kWhite});
  OnClick(restart, *config, [config] { config->RestartGame(); });
  OnClick(menu, *config, [config] { config->ToMainMenu(); });
  panel.root->SetActive(false);
  return {modal, config};
}

}  // namespace

// Runs every frame and copies the switch's state to its look, so a change made by code shows as
// well as a tap. The colour is set before the translation check, so it is right even while no
// language is loaded; the text waits until one is.
void ToggleLook::Update() {
  auto* t = toggle.get();
  if (!t) return;
  if (auto* i = image.get()) i->color = t->isOn() ? kGold : kSoft;
  auto* localization = kelvash::localization::LocalizationManager::Instance();
  if (!localization || !localization->currentTrans) return;
  if (auto* l = label.get()) l->text = localization->translate(t->isOn() ? "on" : "off");
}

// Creates the shop manager and the four panels, all closed, and returns their modals for the
// buttons that open them.
RewardPanels AuthorRewardPanels(engine::World& w, GameObject* canvas,
                                std::shared_ptr<const kelvash::setting::GameSettings> settings,
                                const std::shared_ptr<engine::BoolEventChannel>& firebaseInitialzed) {
  // The shop's manager lives with the scene and takes the store's pending
  // purchases as soon as the scene starts.
  w.CreateObject("ShopManager")->AddComponent<kelvash::shop::ShopManager>();
  RewardPanels panels;
  panels.shop = ShopPanel(w, canvas, firebaseInitialzed);
  panels.dailyRewards = DailyRewardsPanel(w, canvas);
  panels.gift = GiftPanel(w, canvas, settings);
  // The settings pointer is moved away here, so this call has to stay the last one that uses it;
  // GiftPanel above takes its copy first.
  std::tie(panels.settings, panels.config) = SettingsPanel(w, canvas, std::move(settings));
  return panels;
}

// Expects panels filled by AuthorRewardPanels, as OpenWith reads each modal at once.
void AuthorPanelButtons(engine::World& w, GameObject* parent, const RewardPanels& panels, const PanelButtonsDef& def) {
  OpenWith(Button(w, parent, {.name = "ShopButton", .box = def.shop, .text = "+", .fontSize = 44}), panels.shop);
  // A gear: "Einstellungen" or "Настройки" would not fit a top bar's button.
  auto* settings = Button(w, parent, {.name = "SettingsButton", .box = def.settings, .tint = kPanel});
  // The largest square that fits the button, less 16. An 80 by 64 button gives a gear of 48,
  // centred at x 40 with its top at 8.
  const float gear = std::min(def.settings.width, def.settings.height) - 16;
  // The gear takes no hits, so a tap on it counts for the button underneath.
  Image(w, settings, "Gear", {def.settings.width / 2, (def.settings.height - gear) / 2, gear, gear},
        {.picture = pictures::kGear, .color = kWhite, .preserveAspect = true, .takesHits = false});
  OpenWith(settings, panels.settings);
  OpenWith(Button(w, parent, {.name = "DailyRewardsButton", .box = def.dailyRewards, .key = "daily", .tint = kPanel, .ink = kGold, .fontSize = 28, .minFontSize = 18}),
           panels.dailyRewards);
  OpenWith(Button(w, parent, {.name = "GiftButton", .box = def.gift, .key = "gift", .tint = kPanel, .ink = kGold, .fontSize = 28, .minFontSize = 18}),
           panels.gift);
}

// Fills in the one reference SettingsPanel cannot set, as it is not given a loader. With no config
// or no loader nothing changes.
void ConnectSettings(const RewardPanels& panels, GameLoader* loader) {
  if (panels.config && loader) panels.config->gameLoader = loader->RefTo<GameLoader>();
}

// Shows in development builds, the ones started with --dev; otherwise no object is created at all.
void FrameCounter(engine::World& w, GameObject* canvas) {
  if (!w.application().isDevelopmentBuild()) return;
  auto* text = Label(w, canvas, "FrameCounter", {80, 96, 150, 30}, {.size = 22, .color = kSoft});
  text->gameObject()->AddComponent<kelvash::helper::FpsDisplayer>(
      [&](kelvash::helper::FpsDisplayer& f) { f.txtFps = text->RefTo<engine::Text>(); });
}

void PromotedGame(engine::World& w, GameObject* canvas, const Box& box) {
  auto* image = Image(w, canvas, "PromotedGame", box, {.preserveAspect = true});
  // The picture itself is made the button, so the whole image can be tapped, and GameLink on the
  // same object is given it to set the sprite.
  auto* o = image->gameObject();
  o->AddComponent<engine::Button>();
  auto* link = o->AddComponent<kelvash::helper::GameLink>([&](kelvash::helper::GameLink& g) {
    g.image = image->RefTo<engine::Image>();
    using L = engine::SystemLanguage;
    g.languages = {L::English, L::French, L::Spanish, L::Portuguese, L::German, L::Italian};
    g.androidLink = "https://play.google.com/store/apps/details?id=com.kelvash.wordgarden";
    g.eventToRaise = "promoted_game_opened";
    g.spriteEn = Picture("Assets/Texture/Promo/other_game_en.svg");
    g.spriteFr = Picture("Assets/Texture/Promo/other_game_fr.svg");
    g.spriteDe = Picture("Assets/Texture/Promo/other_game_de.svg");
    g.spriteIt = Picture("Assets/Texture/Promo/other_game_it.svg");
  });
  OnClick(o, *link, [link] { link->OpenLink(); });
}

void FirstStartHint(engine::World& w, GameObject* canvas, const Box& box) {
  auto* hint = Label(w, canvas, "FirstStartHint", box, {.key = "first_hint", .size = 28, .color = kGold})
                   ->gameObject();
  // The activator sits on the canvas, not on the hint it controls, so switching the hint off does
  // not switch off the activator. Its condition is 0 and its new value 1 under the same key, so
  // once the 1 is stored a later start no longer matches.
  canvas->AddComponent<PreferenceObjectActivator>([&](PreferenceObjectActivator& p) {
    p.targetObj = RefOf(hint);
    p.settingLabel = "first_start_hint";
    p.intValueCondition = 0;
    p.updateValueAfterCheck = true;
    p.newValue = 1;
  });
}

}  // namespace app
