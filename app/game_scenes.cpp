#include "app/game_scenes.h"

#include <string>

#include "app/account_screens.h"
#include "app/audio_authoring.h"
#include "app/core_services.h"
#include "app/keyboard_focus.h"
#include "app/play_widgets.h"
#include "app/reward_panels.h"
#include "app/service_dialogs.h"
#include "app/ui_authoring.h"
#include "engine/application.h"
#include "engine/graphics.h"
#include "engine/shapes.h"
#include "kelvash/ads/ads_loading_label.h"
#include "kelvash/ads/ads_manager.h"
#include "kelvash/core/version_displayer.h"
#include "kelvash/firebase/analytics_manager.h"
#include "kelvash/firebase/remote_config_defaults.h"
#include "kelvash/firebase/remote_config_manager.h"
#include "kelvash/firebase/remote_values.h"
#include "kelvash/game/check_max_level.h"
#include "kelvash/game/crossword_field.h"
#include "kelvash/game/end_panel.h"
#include "kelvash/game/game_loader.h"
#include "kelvash/game/game_manager.h"
#include "kelvash/game/image_loader.h"
#include "kelvash/game/levels.h"
#include "kelvash/game/pinch_zoom.h"
#include "kelvash/game/play_wiring.h"
#include "kelvash/game/typing_panel.h"
#include "kelvash/game/unlock_handler.h"
#include "kelvash/game/zoom_image.h"
#include "kelvash/rating/feedback_helper.h"
#include "kelvash/rating/store_rating_manager.h"
#include "kelvash/serialization/database_manager.h"
#include "kelvash/serialization/save_manager.h"
#include "kelvash/ui/coin_collect_animation.h"
#include "kelvash/ui/coins_displayer.h"
#include "kelvash/ui/free_coins_button.h"
#include "kelvash/ui/modal.h"
#include "kelvash/ui/small_widgets.h"
#include "kelvash/update/update_modal_activator.h"
#include "services/file_storage.h"
#include "services/image_download.h"
#include "services/remote_config.h"

namespace app {
namespace {

using engine::Color;
using engine::GameObject;

using palette::kBackground;
using palette::kGold;
using palette::kInk;
using palette::kPanel;
using palette::kSoft;
using palette::kWhite;

constexpr const char* kGameTitle = "game_title";  // its translation key

// Where the parts both scenes share sit.
namespace shared_layout {
constexpr Box kCoins{620, 20, 170, 64};  // top right
constexpr Box kCoinIcon{32, 8, 48, 48};
constexpr Box kCoinAmount{105, 0, 110, 64};
constexpr Box kCoinGain{105, 70, 110, 48};  // rises from below the count
constexpr Box kCurtainTitle{360, 560, 680, 110};
constexpr Box kUpdateContent{360, 380, 600, 500};
constexpr Box kUpdateTitle{300, 36, 560, 70};
constexpr Box kUpdateBody{300, 120, 540, 150};
constexpr Box kUpdateButton{300, 290, 400, 88};
constexpr Box kLaterButton{300, 392, 400, 88};
}  // namespace shared_layout

// Where the menu's parts sit, band by band.
namespace menu_layout {
constexpr Box kTitle{360, 200, 680, 110};
constexpr Box kLogo{360, 320, 520, 200};
constexpr Box kLevelNumber{360, 570, 600, 80};
constexpr Box kPlayButton{360, 710, 420, 140};
// In the level label's place, and a second line where the play button was.
// Each has room for two lines at its size, so longer languages wrap there.
constexpr Box kMaxLevelNotice{360, 570, 640, 120};
constexpr Box kMaxLevelMore{320, 140, 430, 110};  // in the notice, between the daily and gift buttons
constexpr Box kVersion{360, 1228, 400, 42};
constexpr Box kFirstStartHint{360, 656, 680, 44};
constexpr Box kPromotedGame{75, 1122, 130, 96};
constexpr PanelButtonsDef kPanelButtons{.shop = {500, 20, 64, 64},
                                        .settings = {52, 20, 64, 64},
                                        .dailyRewards = {75, 720, 120, 120},
                                        .gift = {645, 720, 120, 120}};
}  // namespace menu_layout

// Where the play screen's parts sit, band by band.
namespace game_layout {
// The board camera's half height before the level's cells are placed; then
// the camera fits them between the picture card and the hint line.
constexpr float kBoardCameraSize = 25;
constexpr float kBoardTop = 470, kBoardBottom = 930;
constexpr float kCellPixelsPerUnit = 60;
constexpr engine::Vec2 kCellSize{1.6f, 1.6f};
constexpr engine::Vec2 kStripSize{1.8f, 1.8f};
constexpr float kStripCornerPixels = 20;  // at kCellPixelsPerUnit
constexpr engine::Color32 kStrip{0x46, 0x50, 0x8A, 255};
constexpr engine::Color32 kStripSelected{0xFF, 0xD6, 0x59, 255};
constexpr engine::Color32 kStripOutline{0xFF, 0xFF, 0xFF, 255};  // around the selected strip
constexpr engine::Color32 kCellInk{0x24, 0x26, 0x40, 255};
// Top bar, 0-100.
constexpr Box kHomeButton{80, 20, 120, 64};
constexpr Box kLevelNumber{360, 20, 220, 64};
constexpr PanelButtonsDef kPanelButtons{.shop = {505, 20, 56, 64},
                                        .settings = {195, 20, 80, 64},
                                        .dailyRewards = {65, 1170, 114, 90},
                                        .gift = {185, 1170, 114, 90}};
// The picture card, 100-470.
constexpr Box kPictureCard{360, 110, 600, 350};
constexpr Box kPicture{300, 10, 580, 330};  // in the card
constexpr Box kPictureLoader{300, 120, 560, 110};
// Hint bar, 930-990: the prompt and the hint share one line.
constexpr Box kHintLine{360, 935, 680, 50};
constexpr Box kBuyHint{360, 932, 300, 56};
// A buy button's price, on its right: the coin, then the amount; the
// button's name moves left to make room.
constexpr float kPriceWidth = 110, kPriceCoin = 40;
// Letter panel, 990-1150: two rows of seven.
constexpr Box kLetterPanel{360, 995, 720, 160};
constexpr int kLettersPerRow = 7;
constexpr float kLetterLeft = 60, kLetterTop = 4, kLetterPitchX = 100, kLetterPitchY = 80;
constexpr float kLetterWidth = 88, kLetterHeight = 72;
// Bottom bar, 1150-1270.
// Centred: its refusal shakes it about the middle of the screen.
constexpr Box kBuyLetter{360, 1170, 220, 90};
constexpr Box kFreeCoins{615, 1170, 170, 90};
constexpr Box kFreeCoinsIcon{34, 25, 40, 40};
constexpr Box kFreeCoinsPop{615, 1090, 170, 70};  // beside the button, not on it
// Shop panel.
// End panel; the background starts a screen below, the picture card above.
constexpr Box kEndBackground{360, 1280, 720, 1280};
constexpr Box kEndImageSlot{360, 110, 600, 350};
constexpr Box kEndImageTop{300, -900, 600, 350};
constexpr Box kEndPicture{300, 10, 580, 330};
constexpr Box kCheckMark{360, 490, 150, 150};
constexpr Box kEndTitle{360, 660, 680, 80};
constexpr Box kCoinsWon{360, 760, 240, 80};
constexpr Box kCoinsWonIcon{60, 14, 52, 52};
constexpr Box kCoinsWonAmount{150, 0, 130, 80};
constexpr Box kDoubleCoins{360, 890, 460, 110};
constexpr float kDoubleCoinsLabelShift = 30;  // room for the video icon
constexpr Box kDoubleCoinsIcon{52, 31, 48, 48};
constexpr Box kAdStatus{230, 114, 460, 36};  // under the button
constexpr Box kNextButton{360, 1060, 460, 130};
constexpr Box kMaxLevelReached{360, 880, 640, 180};
constexpr Box kMaxLevelHome{320, 190, 420, 90};  // under the notice's text
// The screen of a play scene opened with every level done.
constexpr Box kAllDoneCheck{360, 260, 220, 220};
constexpr Box kAllDoneTitle{360, 520, 680, 120};
constexpr Box kAllDoneMore{360, 660, 680, 90};
constexpr Box kAllDoneHome{360, 800, 460, 130};
// The doubled coins fly from the badge's coin to the panel's counter.
constexpr int kFlyingCoins = 5;
constexpr Box kFlyingCoin{300, 774, 52, 52};
// The enjoy question, on the panel's background under the next button.
constexpr Box kEnjoy{360, 1196, 680, 76};
constexpr Box kEnjoyText{200, 6, 380, 64};
constexpr Box kEnjoyYes{490, 0, 130, 76};
constexpr Box kEnjoyNo{620, 0, 110, 76};
constexpr Box kEnjoyAnswer{340, 6, 660, 64};
}  // namespace game_layout

// The managers every scene may be the first to need: sound, analytics, ads and
// store rating (the core services come with the first scene); remote
// configuration starts over with each scene.
void AuthorServices(engine::World& w, const std::shared_ptr<GameAssets>& assets) {
  AuthorCoreServices(w, [assets](GameManager& m) {
    m.levelData = assets->levelData;
    m.gameManagerReady = assets->gameManagerReady;
    if (assets->seed) m.random.seed(*assets->seed);
  });
  AuthorAudioManager(w);
  if (!w.FindObjectOfType<kelvash::firebase::AnalyticsManager>(true))
    w.CreateObject("AnalyticsManager")->AddComponent<kelvash::firebase::AnalyticsManager>();
  w.CreateObject("RemoteConfigManager")
      ->AddComponent<kelvash::firebase::RemoteConfigManager>([&](kelvash::firebase::RemoteConfigManager& m) {
        m.firebaseInitialzed = assets->firebaseInitialzed;
        m.defaults = kelvash::firebase::LoadRemoteConfigDefaults();
      });
  if (!w.FindObjectOfType<kelvash::ads::AdsManager>(true)) {
    auto* manager = GameManager::Instance();
    w.CreateObject("AdsManager")->AddComponent<kelvash::ads::AdsManager>([&](kelvash::ads::AdsManager& m) {
      m.RewardAdWatched = assets->rewardAdWatched;
      m.gameSettings = manager ? manager->settings : nullptr;
      m.rewardInterStatus = std::string(kelvash::ads::status::kLoading);
      m.rewardVideoStatus = std::string(kelvash::ads::status::kLoading);
    });
  }
  // The cloud save outlives the scene: one for the whole program, made with
  // the first scene so that every later announced save is mirrored.
  if (!w.FindObjectOfType<kelvash::serialization::DatabaseManager>(true))
    w.CreateObject("DatabaseManager")->AddComponent<kelvash::serialization::DatabaseManager>();
  if (!w.FindObjectOfType<kelvash::rating::StoreRatingManager>(true))
    w.CreateObject("StoreRatingManager")
        ->AddComponent<kelvash::rating::StoreRatingManager>(
            [&](kelvash::rating::StoreRatingManager& m) { m.ratedEvent = assets->ratedEvent; });
  w.CreateObject("Music")->AddComponent<MusicLoop>();
}

GameObject* Canvas(engine::World& w) {
  auto* canvas = w.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  Image(w, canvas, "Background", {}, {.color = kBackground, .takesHits = false});
  return canvas;
}

// A coin total with its "+N" marker, which rises from below the count. A
// following counter shows each announced save by itself; a manual one is
// driven by its owner.
kelvash::ui::CoinsDisplayer* CoinCounter(engine::World& w, GameObject* parent, bool manual) {
  using namespace shared_layout;
  auto* counter = Rect(w, parent, "Coins", kCoins);
  Image(counter, {.shape = Shape::Rounded, .color = kPanel});
  Image(w, counter, "CoinIcon", kCoinIcon, {.shape = Shape::Coin, .preserveAspect = true});
  auto* amount = Label(w, counter, "CoinAmount", kCoinAmount, {.text = "", .size = 36, .color = kGold, .bold = true});
  auto* gain = Label(w, counter, "CoinGain", kCoinGain, {.text = "", .size = 34, .color = kGold, .bold = true});
  gain->gameObject()->SetActive(false);
  return counter->AddComponent<kelvash::ui::CoinsDisplayer>([&](kelvash::ui::CoinsDisplayer& d) {
    d.textToUpdate = amount->RefTo<engine::Text>();
    d.toAnimate = RefOf(gain->gameObject());
    d.amountwonText = gain->RefTo<engine::Text>();
    d.manualUpdate = manual;
  });
}

// The update prompt, shown when remote configuration announces a newer
// version; a forced update takes its "Later" button away.
void UpdatePrompt(engine::World& w, GameObject* canvas, const std::shared_ptr<GameAssets>& assets) {
  using namespace shared_layout;
  auto prompt = Panel(w, canvas, {.name = "UpdatePrompt", .content = kUpdateContent});
  Label(w, prompt.content, "Title", kUpdateTitle, {.key = "update_title", .size = 48, .color = kGold, .bold = true});
  Label(w, prompt.content, "Body", kUpdateBody,
        {.key = "update_text", .size = 32});
  auto* update = Button(w, prompt.content, {.name = "UpdateButton", .box = kUpdateButton, .key = "update_now"});
  auto* later = Button(w, prompt.content,
                       {.name = "LaterButton", .box = kLaterButton, .key = "later", .tint = palette::kRow, .ink = kSoft,
                        .fontSize = 28});
  prompt.root->SetActive(false);
  auto* activator = canvas->AddComponent<kelvash::update::UpdateModalActivator>(
      [&](kelvash::update::UpdateModalActivator& a) {
        auto* manager = GameManager::Instance();
        a.settings = manager ? manager->settings : nullptr;
        a.activateIfNewVersion = {RefOf(prompt.root)};
        a.disableWhenForceUpdate = {RefOf(later)};
      });
  OnClick(update, *activator, [activator] { activator->GoToStore(); });
  OnClick(later, *activator, [promptRef = RefOf(prompt.root)] {
    if (auto* o = promptRef.get()) o->SetActive(false);
  });
  canvas->AddComponent<engine::BoolEventListener>([&](engine::BoolEventListener& l) {
    l.channel = assets->firebaseInitialzed;
    l.response = {[activator](bool loaded) { activator->OnRemoteConfigInitialised(loaded); }};
  });
}

// The curtain over the whole canvas, last so it covers everything; it lifts
// when the scene starts and falls before every scene change.
GameLoader* Curtain(engine::World& w, GameObject* canvas) {
  auto* curtain = Rect(w, canvas, "Curtain");
  Image(curtain, {.color = kBackground});
  Label(w, curtain, "Title", shared_layout::kCurtainTitle, {.key = kGameTitle, .size = 72, .bold = true});
  auto* rect = curtain->GetComponent<engine::RectTransform>();
  return canvas->AddComponent<GameLoader>([&](GameLoader& g) {
    g.Slider = rect->RefTo<engine::RectTransform>();
    g.gameScene = true;
  });
}

// ---- MainMenu ----

void MenuTitle(engine::World& w, GameObject* canvas) {
  using namespace menu_layout;
  Label(w, canvas, "Title", kTitle, {.key = kGameTitle, .size = 72, .bold = true});
  Image(w, canvas, "Logo", kLogo, {.picture = "Assets/Texture/Levels/farm.svg", .preserveAspect = true});
}

void LevelNumber(engine::World& w, GameObject* parent, const Box& box, const LabelDef& look,
                 const std::shared_ptr<GameAssets>& assets) {
  auto* level = Label(w, parent, "LevelNumber", box, look)->gameObject();
  level->AddComponent<LevelLabel>([&](LevelLabel& l) { l.levelData = assets->levelData; });
}

// "Level N" of the saved progress, from the translation table.
void MenuLevel(engine::World& w, GameObject* canvas) {
  auto* label = Label(w, canvas, "LevelNumber", menu_layout::kLevelNumber,
                      {.text = "menu_level", .size = 48, .color = kSoft, .bold = true});
  label->gameObject()->AddComponent<LevelDisplay>([&](LevelDisplay& d) {
    d.textToUpdate = label->RefTo<engine::Text>();
    d.stringTochange = ":nb";
  });
}

// After the pack's last level: the notice in the play button's place, and
// neither the button nor the level label, which would name a level that is
// not there. Checked when the pack has loaded, and by the widget itself when
// it starts in a menu built after that.
CheckMaxLevel* MaxLevelNotice(engine::World& w, GameObject* canvas, GameObject* play,
                              const std::shared_ptr<GameAssets>& assets) {
  auto* notice = Label(w, canvas, "MaxLevelReached", menu_layout::kMaxLevelNotice,
                       {.key = "all_levels_done", .size = 44, .color = kGold, .bold = true});
  Label(w, notice->gameObject(), "MaxLevelMore", menu_layout::kMaxLevelMore,
        {.key = "new_levels_coming", .size = 30, .color = kSoft});
  notice->gameObject()->SetActive(false);
  auto* check = canvas->AddComponent<CheckMaxLevel>([&](CheckMaxLevel& c) {
    c.maxLevelText = notice->RefTo<engine::Text>();
    c.hideWhenMaxlevel = {RefOf(play)};
    if (auto* level = canvas->FindChild("LevelNumber")) c.hideWhenMaxlevel.push_back(RefOf(level));
  });
  canvas->AddComponent<engine::EventListener>([&](engine::EventListener& l) {
    l.channel = assets->gameManagerReady;
    l.response = {[check] { check->OnGameManageReady(); }};
  });
  return check;
}

std::shared_ptr<const kelvash::setting::GameSettings> GameSettingsOfTheGame() {
  auto* manager = GameManager::Instance();
  return manager ? manager->settings : nullptr;
}

void BuildMainMenu(engine::World& w, const std::shared_ptr<GameAssets>& assets) {
  using namespace menu_layout;
  AuthorServices(w, assets);
  // Nothing of the world shows here; the camera gives the bands beside the
  // layout on a window of another shape the background colour.
  w.CreateObject("MenuCamera")->AddComponent<engine::Camera>([](engine::Camera& c) { c.backgroundColor = kBackground; });
  auto* canvas = Canvas(w);
  CoinCounter(w, canvas, false);
  MenuTitle(w, canvas);
  MenuLevel(w, canvas);
  auto* play = Button(w, canvas, {.name = "PlayButton", .box = kPlayButton, .key = "play", .fontSize = 72});
  // First, so the check below comes after the hint's own: the hint asks for
  // the play button, which is not there once every level is done.
  FirstStartHint(w, canvas, kFirstStartHint);
  auto* maxLevel = MaxLevelNotice(w, canvas, play, assets);
  if (auto* hint = canvas->FindChild("FirstStartHint")) maxLevel->hideWhenMaxlevel.push_back(RefOf(hint));
  Label(w, canvas, "Version", kVersion, {.size = 28, .color = kSoft})->gameObject()->AddComponent<kelvash::core::VersionDisplayer>();
  // Under the panels, so an open panel covers them.
  auto* buttons = Rect(w, canvas, "PanelButtons");
  AuthorAccountScreens(w, canvas);
  PromotedGame(w, canvas, kPromotedGame);
  auto panels = AuthorRewardPanels(w, canvas, GameSettingsOfTheGame(), assets->firebaseInitialzed);
  AuthorPanelButtons(w, buttons, panels, kPanelButtons);
  FrameCounter(w, canvas);
  UpdatePrompt(w, canvas, assets);
  auto* loader = Curtain(w, canvas);
  ConnectSettings(panels, loader);
  OnClick(play, *loader, [loader] { loader->PlayGame(); });
  canvas->AddComponent<ButtonFocus>();  // the arrows and Enter through the buttons
  // The back key closes the open panel; the menu itself stays.
  canvas->AddComponent<BackKey>([&](BackKey& b) {
    b.panels = {panels.shop->RefTo<Modal>(), panels.dailyRewards->RefTo<Modal>(), panels.gift->RefTo<Modal>(),
                panels.settings->RefTo<Modal>()};
  });
}

// ---- Game ----

// The parts of the play screen that others reach.
struct GameParts {
  CrosswordField* field = nullptr;
  GameObject* canvas = nullptr;
  GameObject* top = nullptr;     // leaves upwards when the level ends
  GameObject* bottom = nullptr;  // leaves downwards
  GameObject* home = nullptr;
  engine::Image* picture = nullptr;
  engine::Text* pictureLoading = nullptr;
  GameObject* prompt = nullptr;
  GameObject* hintBar = nullptr;
  engine::Text* hint = nullptr;
  GameObject* buyHint = nullptr;
  GameObject* letters = nullptr;
  TypingPanel* panel = nullptr;
  GameObject* buyLetter = nullptr;
  UnlockHandler* unlock = nullptr;
  kelvash::ui::FreeCoinsButton* freeCoins = nullptr;
  EndPanel* end = nullptr;
  engine::Image* endPicture = nullptr;  // the end panel's copy of the level picture
  Modal* shop = nullptr;
  RewardPanels panels;
  GameObject* panelButtons = nullptr;  // in the bars, under the panels
  GameLoader* loader = nullptr;
  GameObject* maxLevelHome = nullptr;  // the end panel's way home after the last level
  GameObject* allDoneHome = nullptr;
};

// One cell of the board: a square, its letter and the burst when its word is found.
CrosswordField::CellTemplate CellTemplate() {
  using namespace game_layout;
  auto cellSprite = Picture("Assets/Texture/Game/cell.svg", kCellPixelsPerUnit);
  auto foundSprite = Picture("Assets/Texture/Game/cell_found.svg", kCellPixelsPerUnit);
  auto unlockedSprite = Picture("Assets/Texture/Game/cell_unlocked.svg", kCellPixelsPerUnit);
  return [cellSprite, foundSprite, unlockedSprite](GameObject* parent) {
    auto& world = parent->world();
    auto* o = world.CreateObject("Cell", parent);
    auto* bg = o->AddComponent<engine::SpriteRenderer>([&](engine::SpriteRenderer& r) {
      r.sprite = cellSprite;
      r.size = kCellSize;
      r.sortingOrder = 4;
    });
    auto* collider = o->AddComponent<engine::TapCollider>([](engine::TapCollider& c) { c.size = kCellSize; });
    auto* burst = o->AddComponent<engine::ParticleBurst>([](engine::ParticleBurst& b) {
      b.count = 18;
      b.speed = 4;
      b.size = 0.3f;
    });
    auto* letter = world.CreateObject("Letter", o)->AddComponent<engine::Text>([](engine::Text& t) {
      t.fontSize = 110;
      t.bold = true;
      t.sortingOrder = 5;
    });
    return o->AddComponent<FieldCell>([&](FieldCell& cell) {
      cell.Particles = burst->RefTo<engine::ParticleBurst>();
      cell.LetterText = letter->RefTo<engine::Text>();
      cell.BgImage = bg->RefTo<engine::SpriteRenderer>();
      cell.UnlockedSprite = unlockedSprite;
      cell.FoundSprite = foundSprite;
      cell.DefaultTextColor = kCellInk;
      cell.collider = collider->RefTo<engine::TapCollider>();
    });
  };
}

// The empty square of a cell, on its word's strip from the start, so a player
// counts the letters and sees the crossings before typing; the cell's own
// square covers it once it shows a letter.
CrosswordField::SquareTemplate SquareTemplate() {
  using namespace game_layout;
  auto squareSprite = Picture("Assets/Texture/Game/cell.svg", kCellPixelsPerUnit);
  return [squareSprite](GameObject* parent) {
    auto* o = parent->world().CreateObject("Square", parent);
    o->AddComponent<engine::SpriteRenderer>([&](engine::SpriteRenderer& r) {
      r.sprite = squareSprite;
      r.size = kCellSize;
      r.sortingOrder = 3;  // over the selected strip (2), under the cells
    });
    return o;
  };
}

// The strip under a word's cells, which shows the selection.
CrosswordField::HighlighterTemplate StripTemplate() {
  using namespace game_layout;
  // Drawn rounded, so a long word's strip keeps round corners (the size comes from kStripSize).
  auto stripSprite = engine::shapes::RoundedRect(kStripCornerPixels);
  stripSprite->pixelsPerUnit = kCellPixelsPerUnit;
  return [stripSprite](GameObject* parent) {
    auto* o = parent->world().CreateObject("Strip", parent);
    auto* sprite = o->AddComponent<engine::SpriteRenderer>([&](engine::SpriteRenderer& r) {
      r.sprite = stripSprite;
      r.size = kStripSize;
      r.color = kStrip.ToColor();
      r.sortingOrder = 1;
    });
    o->AddComponent<engine::TapCollider>([](engine::TapCollider& c) { c.size = kStripSize; });
    auto* outlineObject = parent->world().CreateObject("Outline", o);
    auto* outline = outlineObject->AddComponent<engine::SpriteRenderer>([&](engine::SpriteRenderer& r) {
      r.sprite = stripSprite;
      r.size = kStripSize;
      r.color = kStripOutline.ToColor();
    });
    outlineObject->SetActive(false);
    return o->AddComponent<WordHighlighter>([&](WordHighlighter& h) {
      h.renderer = sprite->RefTo<engine::SpriteRenderer>();
      h.defaultColor = kStrip;
      h.selectedColor = kStripSelected;
      h.outline = outline->RefTo<engine::SpriteRenderer>();
    });
  };
}

// The board, in world space under its own camera.
CrosswordField* Board(engine::World& w, const std::shared_ptr<GameAssets>& assets) {
  auto* board = w.CreateObject("Board");
  auto* cameraObject = w.CreateObject("BoardCamera", board);
  auto* camera = cameraObject->AddComponent<engine::Camera>([](engine::Camera& c) {
    c.orthographicSize = game_layout::kBoardCameraSize;
    c.backgroundColor = kBackground;
  });
  using namespace game_layout;
  auto* field = board->AddComponent<CrosswordField>([&](CrosswordField& f) {
    f.Camera = camera->RefTo<engine::Camera>();
    f.FieldCellRemovedEvent = assets->fieldCellRemoved;
    f.WordChangedEvent = assets->wordChanged;
    f.WordFoundEvent = assets->wordFound;
    f.gameData = assets->levelData;
    f.cellTemplate = CellTemplate();
    f.highlighterTemplate = StripTemplate();
    f.squareTemplate = SquareTemplate();
    f.band = {.top = kBoardTop, .bottom = kBoardBottom};
  });
  cameraObject->AddComponent<PinchZoom>();
  return field;
}

// Home (through the curtain to the menu), "Level N" and the coins.
void TopBar(engine::World& w, GameParts& g, const std::shared_ptr<GameAssets>& assets) {
  using namespace game_layout;
  g.home = Button(w, g.top,
                  {.name = "HomeButton", .box = kHomeButton, .key = "home", .tint = kPanel, .ink = kWhite,
                   .fontSize = 28});
  // Takes taps, as the rest of the bar does, so none reach a board zoomed in beneath it.
  LevelNumber(w, g.top, kLevelNumber, {.size = 40, .bold = true, .takesHits = true}, assets);
  CoinCounter(w, g.top, false);
  g.panelButtons = Rect(w, g.top, "PanelButtons");
}

// The level's picture on a rounded card, its loading label over it; a tap zooms it.
void PictureCard(engine::World& w, GameParts& g) {
  using namespace game_layout;
  auto* card = Rect(w, g.top, "PictureCard", kPictureCard);
  Image(card, {.shape = Shape::Rounded, .color = kPanel});
  card->AddComponent<engine::Button>();
  auto* zoom = card->AddComponent<ZoomImage>();
  OnClick(card, *zoom, [zoom] { zoom->ZoomInOut(); });
  g.picture = Image(w, card, "Picture", kPicture, {.preserveAspect = true, .takesHits = false});
  // Over the picture's white place until the picture comes: dark ink.
  g.pictureLoading = Label(w, card, "PictureLoader", kPictureLoader, {.key = "loading", .size = 30, .color = kInk});
}

// The prompt shown while no word is selected; the hint of the selected word
// and its buy-hint button share the prompt's place.
void HintBar(engine::World& w, GameParts& g) {
  using namespace game_layout;
  g.prompt = Label(w, g.bottom, "Prompt", kHintLine, {.key = "tap_a_word", .size = 30, .color = kSoft})
                 ->gameObject();
  g.hintBar = Rect(w, g.bottom, "HintBar");
  g.hint = Label(w, g.hintBar, "HintText", kHintLine, {.size = 32});
  g.buyHint = Button(w, g.hintBar, {.name = "BuyHintButton", .box = kBuyHint, .key = "hint", .fontSize = 30});
}

// The price of a buy button: the coin icon and the amount at its right end.
void PriceTag(engine::World& w, GameObject* button, const Box& box, int price, float fontSize) {
  using namespace game_layout;
  auto* label = button->FindChild("Label")->GetComponent<engine::RectTransform>();
  label->anchoredPosition.x -= kPriceWidth / 2;
  label->sizeDelta.x -= kPriceWidth;
  auto* tag = Rect(w, button, "Price", {box.width - kPriceWidth / 2 - 8, 0, kPriceWidth, box.height});
  Image(w, tag, "CoinIcon", {kPriceCoin / 2, (box.height - kPriceCoin) / 2, kPriceCoin, kPriceCoin},
        {.shape = Shape::Coin, .preserveAspect = true, .takesHits = false});
  Label(w, tag, "Amount", {kPriceCoin + (kPriceWidth - kPriceCoin) / 2, 0, kPriceWidth - kPriceCoin, box.height},
        {.text = std::to_string(price), .size = fontSize, .color = kInk, .bold = true});
}

// The letter buttons, two rows of seven, shown as the selected word needs them.
void LetterPanel(engine::World& w, GameParts& g, const std::shared_ptr<GameAssets>& assets) {
  using namespace game_layout;
  g.letters = Rect(w, g.bottom, "TypingPanel", kLetterPanel);
  for (int i = 0; i < kelvash::game::kTypingButtonCount; ++i) {
    const int row = i / kLettersPerRow, col = i % kLettersPerRow;
    const Box box{kLetterLeft + col * kLetterPitchX, kLetterTop + row * kLetterPitchY, kLetterWidth, kLetterHeight};
    auto* b = Button(w, g.letters,
                     {.name = "Letter_" + std::to_string(i), .box = box, .tint = kWhite, .fontSize = 44});
    b->AddComponent<TypingButton>([&](TypingButton& t) { t.text = LabelOf(b)->RefTo<engine::Text>(); });
    b->SetActive(false);
  }
  g.panel = g.letters->AddComponent<TypingPanel>([&](TypingPanel& p) {
    p.TypingButtonClickedEvent = assets->typingButtonClicked;
    p.HintText = g.hint->RefTo<engine::Text>();
    p.UnlockHintbutton = g.buyHint->shared_from_this();
    p.LevelDataVariable = assets->levelData;
    p.HideWhenWordSelected = {g.prompt->shared_from_this()};
  });
}

// Free coins while the player is short of them: a rewarded video.
void FreeCoins(engine::World& w, GameParts& g) {
  using namespace game_layout;
  auto* button = Button(w, g.bottom,
                        {.name = "FreeCoinsButton", .box = kFreeCoins, .text = "+15", .tint = kPanel, .ink = kGold,
                         .fontSize = 34});
  Image(w, button, "VideoIcon", kFreeCoinsIcon,
        {.picture = pictures::kVideo, .color = kGold, .preserveAspect = true, .takesHits = false});
  // The pop-up sits beside the button, so it shows even when a grant hides it.
  auto* pop = Label(w, g.bottom, "FreeCoinsText", kFreeCoinsPop, {.size = 48, .color = kGold, .bold = true});
  pop->gameObject()->SetActive(false);
  g.freeCoins = button->AddComponent<kelvash::ui::FreeCoinsButton>(
      [&](kelvash::ui::FreeCoinsButton& f) { f.freeCoinsText = pop->RefTo<engine::Text>(); });
}

// Buy a letter; free coins.
void BottomBar(engine::World& w, GameParts& g, const std::shared_ptr<GameAssets>& assets) {
  g.buyLetter = Button(w, g.bottom, {.name = "BuyLetterButton", .box = game_layout::kBuyLetter, .key = "letter"});
  g.unlock = g.buyLetter->AddComponent<UnlockHandler>([&](UnlockHandler& u) {
    u.GameData = assets->levelData;
    u.levelData = assets->levelData;
    u.unlockedRewardEvent = assets->unlockedReward;
  });
  PriceTag(w, g.buyLetter, game_layout::kBuyLetter, g.unlock->priceLetterUnlock, 36);
  PriceTag(w, g.buyHint, game_layout::kBuyHint, g.unlock->priceHintUnlock, 30);
  auto* unlock = g.unlock;
  OnClick(g.buyLetter, *unlock, [unlock] { unlock->UnlockLetter(); });
  OnClick(g.buyHint, *unlock, [unlock] { unlock->UnlockHint(); });
  const auto handler = unlock->RefTo<UnlockHandler>();
  g.buyLetter->AddComponent<PriceDimmer>([&](PriceDimmer& d) {
    d.price = [handler] { return handler ? handler->priceLetterUnlock : 0; };
  });
  g.buyHint->AddComponent<PriceDimmer>([&](PriceDimmer& d) {
    d.price = [handler] { return handler ? handler->priceHintUnlock : 0; };
  });
  g.panel->ShowWhenWordSelected = {g.letters->shared_from_this(), g.buyLetter->shared_from_this(),
                                   g.hintBar->shared_from_this()};
  FreeCoins(w, g);
  auto* free = g.freeCoins;
  OnClick(free->gameObject(), *free, [free] { free->WatchAd(); });
}

// The picture card of the end panel: it starts above the screen and comes
// down into its slot.
engine::Image* EndPicture(engine::World& w, GameObject* content, GameObject*& imageTop) {
  using namespace game_layout;
  auto* slot = Rect(w, content, "ImageSlot", kEndImageSlot);
  imageTop = Image(w, slot, "ImageTop", kEndImageTop, {.shape = Shape::Rounded, .color = kPanel, .takesHits = false})
                 ->gameObject();
  return Image(w, imageTop, "Picture", kEndPicture, {.preserveAspect = true, .takesHits = false});
}

// The coins the level paid, which pop in with the animation.
GameObject* CoinsWonBadge(engine::World& w, GameObject* content) {
  using namespace game_layout;
  auto* badge = Image(w, content, "CoinsWon", kCoinsWon, {.shape = Shape::Rounded, .color = kPanel, .takesHits = false})
                    ->gameObject();
  Image(w, badge, "CoinIcon", kCoinsWonIcon, {.shape = Shape::Coin, .preserveAspect = true, .takesHits = false});
  Label(w, badge, "Amount", kCoinsWonAmount, {.text = "+5", .size = 44, .color = kGold, .bold = true});
  badge->transform.localScale = {0, 0, 0};
  return badge;
}

// The rewarded ad that doubles the level's coins, with the ad's status
// ("Loading Ad", "Ad ready.", ...) under it, with which it pops in.
GameObject* DoubleCoinsButton(engine::World& w, GameObject* content) {
  using namespace game_layout;
  // The second button of the panel; the next level is the main one.
  auto* button = Button(w, content,
                        {.name = "DoubleCoinsButton", .box = kDoubleCoins, .key = "double_coins", .tint = kPanel,
                         .ink = kWhite});
  button->FindChild("Label")->GetComponent<engine::RectTransform>()->anchoredPosition.x += kDoubleCoinsLabelShift;
  Image(w, button, "VideoIcon", kDoubleCoinsIcon, {.picture = pictures::kVideo, .preserveAspect = true, .takesHits = false});
  auto* status = Label(w, button, "AdStatus", kAdStatus, {.size = 24, .color = kSoft})->gameObject();
  status->AddComponent<kelvash::ads::AdsLoadingLabel>(
      [](kelvash::ads::AdsLoadingLabel& l) { l.adType = kelvash::ads::AdType::RewardedInterstitial; });
  return button;
}

// The double-coins reward, seen: the level's coins fly once more from the
// badge into the counter, counting the badge up from "+5" to "+10".
void DoubledCoinsFlight(engine::World& w, GameObject* content, GameObject* badge, GameObject* counter,
                        const std::shared_ptr<GameAssets>& assets) {
  using namespace game_layout;
  auto* flight = Rect(w, content, "CoinsFlight");
  std::vector<engine::Ref<engine::Image>> coins;
  for (int i = 0; i < kFlyingCoins; ++i)
    coins.push_back(Image(w, flight, "Coin_" + std::to_string(i), kFlyingCoin,
                          {.shape = Shape::Coin, .preserveAspect = true, .takesHits = false})
                        ->RefTo<engine::Image>());
  flight->AddComponent<kelvash::ui::CoinCollectAnimation>([&](kelvash::ui::CoinCollectAnimation& a) {
    a.counterToUpdate = badge->FindChild("Amount")->GetComponent<engine::Text>()->RefTo<engine::Text>();
    a.coins = coins;
    a.destination = RefOf(counter->FindChild("CoinIcon"));
  });
  flight->SetActive(false);
  // It runs when it is first switched on: when the ad's reward pays.
  engine::Ref<GameObject> flying = RefOf(flight);
  content->parent()->AddComponent<kelvash::core::RewardTypeResponseGameEventListener>(
      [&](kelvash::core::RewardTypeResponseGameEventListener& l) {
        l.channel = assets->rewardAdWatched;
        l.response = {[flying](kelvash::ads::RewardTypeResponse r) {
          if (r.rewardType != kelvash::ads::RewardType::EndGameDoubleCoins) return;
          if (auto* o = flying.get()) o->SetActive(true);
        }};
      });
}

// Whether the player enjoys the game, asked on the end panel; the answer is
// saved, and later level ends show it (thanks, or that it was heard).
void EnjoyQuestion(engine::World& w, GameObject* background, const std::shared_ptr<GameAssets>& assets) {
  using namespace game_layout;
  auto* enjoy = Image(w, background, "Enjoy", kEnjoy, {.shape = Shape::Rounded, .color = kPanel})->gameObject();
  auto* question = Rect(w, enjoy, "EnjoyQuestion", {340, 0, 680, 76});
  Label(w, question, "EnjoyText", kEnjoyText, {.key = "enjoy_question", .size = 32, .bold = true});
  auto* yes = Button(w, question, {.name = "EnjoyYes", .box = kEnjoyYes, .key = "yes", .fontSize = 32});
  auto* no = Button(w, question, {.name = "EnjoyNo", .box = kEnjoyNo, .key = "no", .tint = kSoft, .fontSize = 32});
  auto* thanks = Label(w, enjoy, "EnjoyThanks", kEnjoyAnswer,
                       {.key = "enjoy_thanks", .size = 32, .color = kGold, .bold = true})
                     ->gameObject();
  auto* heard = Label(w, enjoy, "EnjoyFeedback", kEnjoyAnswer,
                      {.key = "feedback_thanks", .size = 28, .color = kSoft})
                    ->gameObject();
  auto* helper = enjoy->AddComponent<FeedbackHelper>([&](FeedbackHelper& f) {
    f.feedbackDoneEvent = assets->feedbackDone;
    f.questionPanel = RefOf(question);
    f.thanksPanel = RefOf(thanks);
    f.feedbackPanel = RefOf(heard);
  });
  OnClick(yes, *helper, [helper] { helper->SetEnjoyed(true); });
  OnClick(no, *helper, [helper] { helper->SetEnjoyed(false); });
}

// The end of a level, over the board: the screen's two parts leave, the
// background rises, the picture comes down, then the check mark, the title
// and the coins badge pop in, and the double-coins and next buttons (or the
// max-level notice after the last level).
void EndOfLevelPanel(engine::World& w, GameParts& g, const std::shared_ptr<GameAssets>& assets) {
  using namespace game_layout;
  auto* root = Rect(w, g.canvas, "EndPanel");
  auto* content = Rect(w, root, "Content");
  auto* background = Image(w, content, "Background", kEndBackground, {.color = kBackground})->gameObject();
  auto* coins = CoinCounter(w, content, true);
  GameObject* imageTop = nullptr;
  g.endPicture = EndPicture(w, content, imageTop);
  auto* check = Image(w, content, "CheckMark", kCheckMark,
                      {.picture = "Assets/Texture/Game/check.svg", .preserveAspect = true, .takesHits = false})
                    ->gameObject();
  auto* title = Label(w, content, "Title", kEndTitle, {.size = 56, .bold = true});
  auto* badge = CoinsWonBadge(w, content);
  auto* buttonAd = DoubleCoinsButton(w, content);
  auto* buttonNext = Button(w, content, {.name = "NextButton", .box = kNextButton, .fontSize = 48});
  auto* notice = Label(w, content, "MaxLevelReached", kMaxLevelReached,
                       {.key = "max_level", .size = 40,
                        .color = kGold, .bold = true});
  // The top bar with its home button has gone: the notice brings its own.
  g.maxLevelHome = Button(w, notice->gameObject(), {.name = "NoticeHomeButton", .box = kMaxLevelHome, .key = "back_to_menu"});
  notice->gameObject()->SetActive(false);
  EnjoyQuestion(w, background, assets);
  content->SetActive(false);

  g.end = root->AddComponent<EndPanel>([&](EndPanel& p) {
    p.levelData = assets->levelData;
    p.LevelCleared = assets->levelCleared;
    p.ImageTop = imageTop->GetComponent<engine::RectTransform>()->RefTo<engine::RectTransform>();
    p.CheckMark = RefOf(check);
    p.Background = background->GetComponent<engine::RectTransform>()->RefTo<engine::RectTransform>();
    p.Title = title->RefTo<engine::Text>();
    p.HideTop = RefOf(g.top);
    p.HideDown = RefOf(g.bottom);
    p.CoinsWon = RefOf(badge);
    p.content = RefOf(content);
    p.CoinsDisplayer = coins->RefTo<kelvash::ui::CoinsDisplayer>();
    p.maxLevelReachedTxt = notice->RefTo<engine::Text>();
    p.buttonNext = RefOf(buttonNext);
    p.buttonAd = RefOf(buttonAd);
    p.nextButtonText = LabelOf(buttonNext)->RefTo<engine::Text>();
  });
  DoubledCoinsFlight(w, content, badge, coins->gameObject(), assets);
  auto* end = g.end;
  OnClick(buttonAd, *end, [end] { end->WatchAdForCoins(); });
  OnClick(buttonNext, *end, [end] { end->ToNextLevel(); });
}

// A play scene opened after the pack's last level: no board to show, but a
// screen that says every level is done, and the way home.
void AllLevelsDoneScreen(engine::World& w, GameParts& g, const std::shared_ptr<GameAssets>& assets) {
  using namespace game_layout;
  auto* screen = Image(w, g.canvas, "AllLevelsDone", {}, {.color = kBackground})->gameObject();
  Image(w, screen, "CheckMark", kAllDoneCheck,
        {.picture = "Assets/Texture/Game/check.svg", .preserveAspect = true, .takesHits = false});
  Label(w, screen, "Title", kAllDoneTitle, {.key = "all_levels_done", .size = 56, .color = kGold, .bold = true});
  Label(w, screen, "More", kAllDoneMore, {.key = "new_levels_coming", .size = 36, .color = kSoft});
  g.allDoneHome = Button(w, screen, {.name = "AllDoneHomeButton", .box = kAllDoneHome, .key = "back_to_menu", .fontSize = 44});
  screen->SetActive(false);
  auto* check = screen->parent()->AddComponent<AllLevelsDone>([&](AllLevelsDone& a) {
    a.screen = RefOf(screen);
    a.hide = {RefOf(g.field->gameObject()), RefOf(g.top), RefOf(g.bottom)};
    a.levelData = assets->levelData;
  });
  g.canvas->AddComponent<engine::EventListener>([&](engine::EventListener& l) {
    l.channel = assets->gameManagerReady;
    l.response = {[check] { check->Check(); }};
  });
}

// The picture goes to the card and to the end panel's copy.
void PictureLoading(engine::World& w, GameParts& g, const std::shared_ptr<GameAssets>& assets) {
  g.canvas->AddComponent<ImageLoader>([&](ImageLoader& l) {
    l.levelData = assets->levelData;
    l.loaderTxt = g.pictureLoading->RefTo<engine::Text>();
    l.imgs = {g.picture->RefTo<engine::Image>(), g.endPicture->RefTo<engine::Image>()};
    l.storage = services::InstalledFileStorage();
    if (!l.storage) l.storage = std::make_shared<services::EmbeddedFileStorage>(w.mainThread().poster());
    services::CurlImageDownloader::Options options;
    options.decoder = FullImageDecoder();
    l.downloader = std::make_shared<services::CurlImageDownloader>(w.mainThread().poster(), options);
    l.imageApiFolder = [] { return kelvash::firebase::RemoteText("image_api_folder"); };
  });
}

// Home through the curtain; the back key closes the open panel, or with none
// open goes home.
void Navigation(GameParts& g) {
  auto* loader = g.loader;
  g.end->gameLoader = loader->RefTo<GameLoader>();
  for (auto* home : {g.home, g.maxLevelHome, g.allDoneHome})
    OnClick(home, *loader, [loader] { loader->ToMainMenu(); });
  g.canvas->AddComponent<BackKey>([&](BackKey& b) {
    b.panels = {g.shop->RefTo<Modal>(), g.panels.dailyRewards->RefTo<Modal>(), g.panels.gift->RefTo<Modal>(),
                g.panels.settings->RefTo<Modal>()};
    b.loader = loader->RefTo<GameLoader>();
  });
}

// The board and the panels talk through the channels; typed keys press the letter buttons.
void WirePlay(engine::World& w, GameParts& g, const std::shared_ptr<GameAssets>& assets) {
  auto* listeners = kelvash::game::WirePlay(w, PlayChannelsOf(*assets),
                                            {.field = g.field, .panel = g.panel, .freeCoins = g.freeCoins, .end = g.end});
  listeners->AddComponent<KeyboardTyping>([&](KeyboardTyping& k) {
    k.panel = g.panel->RefTo<TypingPanel>();
    k.field = g.field->RefTo<CrosswordField>();
  });
  // Tab through the words, the arrows and Enter through the buttons.
  listeners->AddComponent<WordFocus>([&](WordFocus& f) { f.field = g.field->RefTo<CrosswordField>(); });
  g.canvas->AddComponent<ButtonFocus>();
}

// The free-coins button follows the coin total: at once when the game comes
// from the menu, and when the save loads if the program opens on this scene.
void FollowCoins(engine::World& w, kelvash::ui::FreeCoinsButton* freeButton) {
  freeButton->Refresh();
  if (auto* saves = w.FindObjectOfType<kelvash::serialization::SaveManager>(true))
    saves->OnSaveLoaded.Connect(*freeButton,
                                [freeButton](std::shared_ptr<kelvash::serialization::SaveData>) { freeButton->Refresh(); });
}

void BuildGame(engine::World& w, const std::shared_ptr<GameAssets>& assets) {
  AuthorServices(w, assets);
  GameParts g;
  g.field = Board(w, assets);
  g.canvas = Canvas(w);
  // The board shows through: the canvas background would hide it.
  g.canvas->FindChild("Background")->SetActive(false);
  // The screen's two parts, which leave up and down when the level ends.
  g.top = Rect(w, g.canvas, "GameTop");
  g.bottom = Rect(w, g.canvas, "GameBottom");
  TopBar(w, g, assets);
  PictureCard(w, g);
  HintBar(w, g);
  LetterPanel(w, g, assets);
  BottomBar(w, g, assets);
  EndOfLevelPanel(w, g, assets);
  PictureLoading(w, g, assets);
  g.panels = AuthorRewardPanels(w, g.canvas, GameSettingsOfTheGame(), assets->firebaseInitialzed);
  g.shop = g.panels.shop;
  g.unlock->shopModal = g.shop->gameObject()->shared_from_this();
  AuthorPanelButtons(w, g.panelButtons, g.panels, game_layout::kPanelButtons);
  AllLevelsDoneScreen(w, g, assets);
  FrameCounter(w, g.canvas);
  UpdatePrompt(w, g.canvas, assets);
  // Last, so the curtain covers everything, the panels too.
  g.loader = Curtain(w, g.canvas);
  ConnectSettings(g.panels, g.loader);
  Navigation(g);
  WirePlay(w, g, assets);
  FollowCoins(w, g.freeCoins);
}

}  // namespace

kelvash::game::PlayChannels PlayChannelsOf(const GameAssets& assets) {
  return {.wordChanged = assets.wordChanged,
          .wordFound = assets.wordFound,
          .fieldCellRemoved = assets.fieldCellRemoved,
          .typingButtonClicked = assets.typingButtonClicked,
          .unlockedReward = assets.unlockedReward,
          .rewardAdWatched = assets.rewardAdWatched};
}

void RegisterGameScenes(engine::World& world, std::shared_ptr<GameAssets> assets) {
  // The services' own dialogs open over these scenes: they look and read as the game does.
  InstallServiceDialogLook();
  world.RegisterScene(kMainMenuScene, [assets](engine::World& w) { BuildMainMenu(w, assets); });
  world.RegisterScene(kGameScene, [assets](engine::World& w) { BuildGame(w, assets); });
}

}  // namespace app
