#include "app/game_scenes.h"

#include <string>

#include "app/account_screens.h"
#include "app/audio_authoring.h"
#include "app/core_services.h"
#include "app/play_widgets.h"
#include "app/ui_authoring.h"
#include "engine/application.h"
#include "engine/graphics.h"
#include "kelvash/ads/ads_loading_label.h"
#include "kelvash/ads/ads_manager.h"
#include "kelvash/firebase/analytics_manager.h"
#include "kelvash/firebase/remote_config_defaults.h"
#include "kelvash/firebase/remote_config_manager.h"
#include "kelvash/firebase/remote_values.h"
#include "kelvash/game/end_panel.h"
#include "kelvash/game/image_loader.h"
#include "kelvash/game/pinch_zoom.h"
#include "kelvash/game/zoom_image.h"
#include "kelvash/rating/store_rating_manager.h"
#include "kelvash/serialization/database_manager.h"
#include "kelvash/serialization/save_manager.h"
#include "kelvash/ui/coins_displayer.h"
#include "kelvash/ui/free_coins_button.h"
#include "kelvash/update/update_modal_activator.h"
#include "services/file_storage.h"
#include "services/image_download.h"
#include "kelvash/game/crossword_field.h"
#include "kelvash/game/game_manager.h"
#include "kelvash/game/levels.h"
#include "kelvash/game/typing_panel.h"
#include "kelvash/game/unlock_handler.h"
#include "kelvash/ui/game_loader.h"
#include "kelvash/ui/modal.h"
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

// The managers every scene may be the first to need: sound, analytics, ads and
// store rating (the core services come with the first scene); remote
// configuration starts over with each scene.
void AuthorServices(engine::World& w, const std::shared_ptr<GameAssets>& assets) {
  AuthorCoreServices(w, [assets](GameManager& m) {
    m.levelData = assets->levelData;
    m.gameManagerReady = assets->gameManagerReady;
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
  auto* bg = Rect(w, "Background", canvas, 360, 0, 720, 1280);
  bg->AddComponent<engine::Image>([](engine::Image& i) {
    i.color = kBackground;
    i.raycastTarget = false;
  });
  return canvas;
}

// A coin total with its "+N" marker, which rises from below the count. A
// following counter shows each announced save by itself; a manual one is
// driven by its owner.
kelvash::ui::CoinsDisplayer* CoinCounter(engine::World& w, GameObject* parent, bool manual) {
  auto* counter = Rect(w, "Coins", parent, 620, 20, 170, 64);
  counter->AddComponent<engine::Image>([](engine::Image& i) {
    i.sprite = Picture("Assets/Texture/Game/button.svg");
    i.color = kPanel;
  });
  auto* icon = Rect(w, "CoinIcon", counter, 32, 8, 48, 48);
  icon->AddComponent<engine::Image>([](engine::Image& i) {
    i.sprite = Picture("Assets/Texture/Game/coin.svg");
    i.preserveAspect = true;
  });
  auto* amount = Rect(w, "CoinAmount", counter, 105, 0, 110, 64);
  auto* amountText = Label(amount, "", 36, kGold, true);
  amountText->raycastTarget = false;
  auto* gain = Rect(w, "CoinGain", counter, 105, 70, 110, 48);
  auto* gainText = Label(gain, "", 34, kGold, true);
  gainText->raycastTarget = false;
  gain->SetActive(false);
  return counter->AddComponent<kelvash::ui::CoinsDisplayer>([&](kelvash::ui::CoinsDisplayer& d) {
    d.textToUpdate = amountText->RefTo<engine::Text>();
    d.toAnimate = engine::Ref<GameObject>(gain->shared_from_this());
    d.amountwonText = gainText->RefTo<engine::Text>();
    d.manualUpdate = manual;
  });
}

// The update prompt, shown when remote configuration announces a newer
// version; a forced update takes its "Later" button away.
void UpdatePrompt(engine::World& w, GameObject* canvas, const std::shared_ptr<GameAssets>& assets) {
  auto* prompt = Rect(w, "UpdatePrompt", canvas, 360, 0, 720, 1280);
  prompt->AddComponent<engine::Image>([](engine::Image& i) { i.color = {0, 0, 0, 0.33f}; });
  auto* content = Rect(w, "Content", prompt, 360, 380, 600, 460);
  content->AddComponent<engine::Image>([](engine::Image& i) {
    i.sprite = Picture("Assets/Texture/Game/button.svg");
    i.color = kPanel;
  });
  Label(Rect(w, "Title", content, 300, 36, 560, 70), "Update available", 48, kGold, true)->raycastTarget = false;
  Label(Rect(w, "Body", content, 300, 120, 540, 150),
        "A new version of the game is available. Please update to keep playing.", 32, kWhite)
      ->raycastTarget = false;
  auto* update = ButtonRect(w, "UpdateButton", content, 300, 290, 400, 88, "Update now", kGold, kInk, 36);
  auto* later = ButtonRect(w, "LaterButton", content, 300, 390, 400, 56, "Later", kPanel, kSoft, 28);
  prompt->SetActive(false);
  auto* activator = canvas->AddComponent<kelvash::update::UpdateModalActivator>(
      [&](kelvash::update::UpdateModalActivator& a) {
        auto* manager = GameManager::Instance();
        a.settings = manager ? manager->settings : nullptr;
        a.activateIfNewVersion = {engine::Ref<GameObject>(prompt->shared_from_this())};
        a.disableWhenForceUpdate = {engine::Ref<GameObject>(later->shared_from_this())};
      });
  update->GetComponent<engine::Button>()->onClick.Connect(*activator, [activator] { activator->GoToStore(); });
  engine::Ref<GameObject> promptRef(prompt->shared_from_this());
  later->GetComponent<engine::Button>()->onClick.Connect(*activator, [promptRef] {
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
  auto* curtain = Rect(w, "Curtain", canvas, 360, 0, 720, 1280);
  curtain->AddComponent<engine::Image>([](engine::Image& i) { i.color = kBackground; });
  Label(Rect(w, "Title", curtain, 360, 560, 680, 110), "Picture Crossword", 72, kWhite, true)->raycastTarget = false;
  auto* rect = curtain->GetComponent<engine::RectTransform>();
  return canvas->AddComponent<GameLoader>([&](GameLoader& g) {
    g.Slider = rect->RefTo<engine::RectTransform>();
    g.gameScene = true;
  });
}

struct EndPanelParts {
  EndPanel* panel = nullptr;
  engine::Image* picture = nullptr;  // the panel's copy of the level picture
};

// The end of a level, over the board: the screen's two parts leave, the
// background rises, the picture comes down, then the check mark, the title
// and the coins badge pop in, and the double-coins and next buttons (or the
// max-level notice after the last level).
EndPanelParts AuthorEndPanel(engine::World& w, GameObject* canvas, const std::shared_ptr<GameAssets>& assets,
                             GameObject* top, GameObject* bottom) {
  auto* root = Rect(w, "EndPanel", canvas, 360, 0, 720, 1280);
  auto* content = Rect(w, "Content", root, 360, 0, 720, 1280);
  // Starts a screen below its place; the animation raises it.
  auto* background = Rect(w, "Background", content, 360, 1280, 720, 1280);
  background->AddComponent<engine::Image>([](engine::Image& i) { i.color = kBackground; });
  auto* coins = CoinCounter(w, content, true);

  // The picture card starts above the screen and comes down into its slot.
  auto* slot = Rect(w, "ImageSlot", content, 360, 110, 600, 350);
  auto* imageTop = Rect(w, "ImageTop", slot, 300, -900, 600, 350);
  imageTop->AddComponent<engine::Image>([](engine::Image& i) {
    i.sprite = Picture("Assets/Texture/Game/button.svg");
    i.color = kPanel;
    i.raycastTarget = false;
  });
  auto* picture = Rect(w, "Picture", imageTop, 300, 10, 580, 330)->AddComponent<engine::Image>([](engine::Image& i) {
    i.preserveAspect = true;
    i.raycastTarget = false;
  });

  auto* check = Rect(w, "CheckMark", content, 360, 490, 150, 150);
  check->AddComponent<engine::Image>([](engine::Image& i) {
    i.sprite = Picture("Assets/Texture/Game/check.svg");
    i.preserveAspect = true;
    i.raycastTarget = false;
  });
  auto* title = Label(Rect(w, "Title", content, 360, 660, 680, 80), "", 56, kWhite, true);
  title->raycastTarget = false;
  auto* badge = Rect(w, "CoinsWon", content, 360, 760, 240, 80);
  badge->AddComponent<engine::Image>([](engine::Image& i) {
    i.sprite = Picture("Assets/Texture/Game/button.svg");
    i.color = kPanel;
    i.raycastTarget = false;
  });
  Rect(w, "CoinIcon", badge, 60, 14, 52, 52)->AddComponent<engine::Image>([](engine::Image& i) {
    i.sprite = Picture("Assets/Texture/Game/coin.svg");
    i.preserveAspect = true;
    i.raycastTarget = false;
  });
  Label(Rect(w, "Amount", badge, 150, 0, 130, 80), "+5", 44, kGold, true)->raycastTarget = false;
  badge->transform.localScale = {0, 0, 0};  // pops in with the animation

  auto* buttonAd = ButtonRect(w, "DoubleCoinsButton", content, 360, 890, 460, 110, "Double your coins", kGold, kInk,
                              36);
  buttonAd->FindChild("Label")->GetComponent<engine::RectTransform>()->anchoredPosition.x += 30;
  Rect(w, "VideoIcon", buttonAd, 52, 31, 48, 48)->AddComponent<engine::Image>([](engine::Image& i) {
    i.sprite = Picture("Assets/Texture/Game/video.svg");
    i.preserveAspect = true;
    i.raycastTarget = false;
  });
  // The rewarded ad's status ("Loading Ad", "Ad ready.", ...), under the
  // button, with which it pops in.
  auto* adStatus = Rect(w, "AdStatus", buttonAd, 230, 114, 460, 36);
  Label(adStatus, "", 24, kSoft)->raycastTarget = false;
  adStatus->AddComponent<kelvash::ads::AdsLoadingLabel>(
      [](kelvash::ads::AdsLoadingLabel& l) { l.adType = kelvash::ads::AdType::RewardedInterstitial; });
  auto* buttonNext = ButtonRect(w, "NextButton", content, 360, 1060, 460, 130, "", kWhite, kInk, 48);
  auto* notice = Label(Rect(w, "MaxLevelReached", content, 360, 900, 640, 200),
                       "You have finished every level! New levels are on their way.", 40, kGold, true);
  notice->raycastTarget = false;
  notice->gameObject()->SetActive(false);
  content->SetActive(false);

  auto* panel = root->AddComponent<EndPanel>([&](EndPanel& p) {
    p.levelData = assets->levelData;
    p.LevelCleared = assets->levelCleared;
    p.ImageTop = imageTop->GetComponent<engine::RectTransform>()->RefTo<engine::RectTransform>();
    p.CheckMark = engine::Ref<GameObject>(check->shared_from_this());
    p.Background = background->GetComponent<engine::RectTransform>()->RefTo<engine::RectTransform>();
    p.Title = title->RefTo<engine::Text>();
    p.HideTop = engine::Ref<GameObject>(top->shared_from_this());
    p.HideDown = engine::Ref<GameObject>(bottom->shared_from_this());
    p.CoinsWon = engine::Ref<GameObject>(badge->shared_from_this());
    p.content = engine::Ref<GameObject>(content->shared_from_this());
    p.CoinsDisplayer = coins->RefTo<kelvash::ui::CoinsDisplayer>();
    p.maxLevelReachedTxt = notice->RefTo<engine::Text>();
    p.buttonNext = engine::Ref<GameObject>(buttonNext->shared_from_this());
    p.buttonAd = engine::Ref<GameObject>(buttonAd->shared_from_this());
    p.nextButtonText = buttonNext->FindChild("Label")->GetComponent<engine::Text>()->RefTo<engine::Text>();
  });
  buttonAd->GetComponent<engine::Button>()->onClick.Connect(*panel, [panel] { panel->WatchAdForCoins(); });
  buttonNext->GetComponent<engine::Button>()->onClick.Connect(*panel, [panel] { panel->ToNextLevel(); });
  return {panel, picture};
}

void BuildMainMenu(engine::World& w, const std::shared_ptr<GameAssets>& assets) {
  AuthorServices(w, assets);
  auto* canvas = Canvas(w);
  CoinCounter(w, canvas, false);
  Label(Rect(w, "Title", canvas, 360, 200, 680, 110), "Picture Crossword", 72, kWhite, true);
  auto* logo = Rect(w, "Logo", canvas, 360, 320, 520, 200);
  logo->AddComponent<engine::Image>([](engine::Image& i) {
    i.sprite = Picture("Assets/Texture/Levels/farm.svg");
    i.preserveAspect = true;
  });
  auto* level = Rect(w, "LevelNumber", canvas, 360, 570, 600, 80);
  Label(level, "", 48, kSoft, true);
  level->AddComponent<LevelLabel>([&](LevelLabel& l) { l.levelData = assets->levelData; });
  auto* play = ButtonRect(w, "PlayButton", canvas, 360, 710, 420, 140, "Play", kGold, kInk, 72);
  Label(Rect(w, "Version", canvas, 360, 1236, 400, 34), "v" + engine::Application::version(), 28, kSoft);
  AuthorAccountScreens(w, canvas);
  UpdatePrompt(w, canvas, assets);
  auto* loader = Curtain(w, canvas);
  play->GetComponent<engine::Button>()->onClick.Connect(*loader, [loader] { loader->PlayGame(); });
}

void BuildGame(engine::World& w, const std::shared_ptr<GameAssets>& assets) {
  AuthorServices(w, assets);

  // The board, in world space under its own camera.
  auto* board = w.CreateObject("Board");
  auto* cameraObject = w.CreateObject("BoardCamera", board);
  auto* camera = cameraObject->AddComponent<engine::Camera>([](engine::Camera& c) {
    c.orthographicSize = 20;  // a 9-row board fits between the picture and the hint line
    c.backgroundColor = kBackground;
  });
  auto cellSprite = Picture("Assets/Texture/Game/cell.svg", 60);
  auto foundSprite = Picture("Assets/Texture/Game/cell_found.svg", 60);
  auto unlockedSprite = Picture("Assets/Texture/Game/cell_unlocked.svg", 60);
  auto stripSprite = Picture("Assets/Texture/Game/strip.svg", 60);

  auto* field = board->AddComponent<CrosswordField>([&](CrosswordField& f) {
    f.Camera = camera->RefTo<engine::Camera>();
    f.FieldCellRemovedEvent = assets->fieldCellRemoved;
    f.WordChangedEvent = assets->wordChanged;
    f.WordFoundEvent = assets->wordFound;
    f.gameData = assets->levelData;
    f.cellTemplate = [cellSprite, foundSprite, unlockedSprite](GameObject* parent) {
      auto& world = parent->world();
      auto* o = world.CreateObject("Cell", parent);
      auto* bg = o->AddComponent<engine::SpriteRenderer>([&](engine::SpriteRenderer& r) {
        r.sprite = cellSprite;
        r.size = {1.6f, 1.6f};
        r.sortingOrder = 3;
      });
      auto* collider = o->AddComponent<engine::TapCollider>([](engine::TapCollider& c) { c.size = {1.6f, 1.6f}; });
      auto* burst = o->AddComponent<engine::ParticleBurst>([](engine::ParticleBurst& b) {
        b.count = 18;
        b.speed = 4;
        b.size = 0.3f;
      });
      auto* letterObject = world.CreateObject("Letter", o);
      auto* letter = letterObject->AddComponent<engine::Text>([](engine::Text& t) {
        t.fontSize = 110;
        t.bold = true;
        t.sortingOrder = 4;
      });
      return o->AddComponent<FieldCell>([&](FieldCell& cell) {
        cell.Particles = burst->RefTo<engine::ParticleBurst>();
        cell.LetterText = letter->RefTo<engine::Text>();
        cell.BgImage = bg->RefTo<engine::SpriteRenderer>();
        cell.UnlockedSprite = unlockedSprite;
        cell.FoundSprite = foundSprite;
        cell.DefaultTextColor = {0x24, 0x26, 0x40, 255};
        cell.collider = collider->RefTo<engine::TapCollider>();
      });
    };
    f.highlighterTemplate = [stripSprite](GameObject* parent) {
      auto* o = parent->world().CreateObject("Strip", parent);
      auto* sprite = o->AddComponent<engine::SpriteRenderer>([&](engine::SpriteRenderer& r) {
        r.sprite = stripSprite;
        r.size = {1.8f, 1.8f};
        r.color = {0x46 / 255.0f, 0x50 / 255.0f, 0x8A / 255.0f, 1};
        r.sortingOrder = 1;
      });
      o->AddComponent<engine::TapCollider>([](engine::TapCollider& c) { c.size = {1.8f, 1.8f}; });
      return o->AddComponent<WordHighlighter>(
          [&](WordHighlighter& h) {
            h.renderer = sprite->RefTo<engine::SpriteRenderer>();
            h.defaultColor = {0x46, 0x50, 0x8A, 255};
            h.selectedColor = {0xFF, 0xD6, 0x59, 255};
          });
    };
  });

  cameraObject->AddComponent<PinchZoom>();

  auto* canvas = Canvas(w);
  // The board shows through: the canvas background would hide it.
  canvas->FindChild("Background")->SetActive(false);

  // The screen's two parts, which leave up and down when the level ends.
  auto* top = Rect(w, "GameTop", canvas, 360, 0, 720, 1280);
  auto* bottom = Rect(w, "GameBottom", canvas, 360, 0, 720, 1280);

  // Top bar.
  auto* home = ButtonRect(w, "HomeButton", top, 80, 20, 120, 64, "Home", kPanel, kWhite, 28);
  auto* level = Rect(w, "LevelNumber", top, 360, 20, 300, 64);
  Label(level, "", 40, kWhite, true);
  level->AddComponent<LevelLabel>([&](LevelLabel& l) { l.levelData = assets->levelData; });
  CoinCounter(w, top, false);

  // The level's picture on a rounded card; a tap zooms it.
  auto* card = Rect(w, "PictureCard", top, 360, 110, 600, 350);
  card->AddComponent<engine::Image>([](engine::Image& i) {
    i.sprite = Picture("Assets/Texture/Game/button.svg");
    i.color = kPanel;
  });
  card->AddComponent<engine::Button>();
  auto* zoom = card->AddComponent<ZoomImage>();
  card->GetComponent<engine::Button>()->onClick.Connect(*zoom, [zoom] { zoom->ZoomInOut(); });
  auto* picture = Rect(w, "Picture", card, 300, 10, 580, 330);
  auto* pictureImage = picture->AddComponent<engine::Image>([](engine::Image& i) {
    i.preserveAspect = true;
    i.raycastTarget = false;
  });
  auto* pictureLoader = Rect(w, "PictureLoader", card, 300, 120, 560, 110);
  auto* loaderText = Label(pictureLoader, "Loading...", 30, kSoft);
  loaderText->raycastTarget = false;

  // The hint line, the prompt shown while no word is selected, and the buy-hint button.
  auto* prompt = Rect(w, "Prompt", bottom, 360, 935, 680, 50);
  Label(prompt, "Tap a word on the board", 30, kSoft)->raycastTarget = false;
  // The hint and its button share the prompt's place, so they show only
  // while a word is selected.
  auto* hintBar = Rect(w, "HintBar", bottom, 360, 0, 720, 1280);
  auto* hint = Rect(w, "HintText", hintBar, 360, 935, 680, 50);
  auto* hintText = Label(hint, "", 32, kWhite);
  hintText->raycastTarget = false;
  auto* buyHint = ButtonRect(w, "BuyHintButton", hintBar, 360, 932, 300, 56, "Hint  25", kGold, kInk, 30);

  // The letter buttons: two rows of seven.
  auto* typing = Rect(w, "TypingPanel", bottom, 360, 995, 720, 160);
  for (int i = 0; i < kelvash::game::kTypingButtonCount; ++i) {
    const int row = i / 7, col = i % 7;
    auto* b = ButtonRect(w, "Letter_" + std::to_string(i), typing, 60 + col * 100, 4 + row * 80, 88, 72, "", kWhite,
                         kInk, 44);
    b->AddComponent<TypingButton>([&](TypingButton& t) {
      t.text = b->FindChild("Label")->GetComponent<engine::Text>()->RefTo<engine::Text>();
    });
    b->SetActive(false);
  }
  auto* panel = typing->AddComponent<TypingPanel>([&](TypingPanel& p) {
    p.TypingButtonClickedEvent = assets->typingButtonClicked;
    p.HintText = hintText->RefTo<engine::Text>();
    p.UnlockHintbutton = buyHint->shared_from_this();
    p.LevelDataVariable = assets->levelData;
    p.HideWhenWordSelected = {prompt->shared_from_this()};
  });
  for (auto* b : typing->GetComponentsInChildren<TypingButton>(true)) {
    auto* button = b->gameObject()->GetComponent<engine::Button>();
    button->onClick.Connect(*b, [panel, b] { panel->OnChoiceClicked(b); });
  }

  // Bottom bar: buy a letter; free coins while the player is short of them.
  auto* buyLetter = ButtonRect(w, "BuyLetterButton", bottom, 360, 1170, 320, 90, "Letter  10", kGold, kInk, 36);
  auto* unlock = buyLetter->AddComponent<UnlockHandler>([&](UnlockHandler& u) {
    u.GameData = assets->levelData;
    u.levelData = assets->levelData;
    u.unlockedRewardEvent = assets->unlockedReward;
  });
  buyLetter->GetComponent<engine::Button>()->onClick.Connect(*unlock, [unlock] { unlock->UnlockLetter(); });
  buyHint->GetComponent<engine::Button>()->onClick.Connect(*unlock, [unlock] { unlock->UnlockHint(); });
  panel->ShowWhenWordSelected = {typing->shared_from_this(), buyLetter->shared_from_this(),
                                 hintBar->shared_from_this()};
  auto* freeCoins = ButtonRect(w, "FreeCoinsButton", bottom, 615, 1170, 170, 90, "+15", kPanel, kGold, 34);
  auto* freeIcon = Rect(w, "VideoIcon", freeCoins, 34, 25, 40, 40);
  freeIcon->AddComponent<engine::Image>([](engine::Image& i) {
    i.sprite = Picture("Assets/Texture/Game/video.svg");
    i.color = kGold;
    i.preserveAspect = true;
    i.raycastTarget = false;
  });
  // The pop-up sits beside the button, so it shows even when a grant hides it.
  auto* freeCoinsPop = Rect(w, "FreeCoinsText", bottom, 615, 1090, 170, 70);
  auto* freeCoinsText = Label(freeCoinsPop, "", 48, kGold, true);
  freeCoinsText->raycastTarget = false;
  freeCoinsPop->SetActive(false);
  auto* freeButton = freeCoins->AddComponent<kelvash::ui::FreeCoinsButton>(
      [&](kelvash::ui::FreeCoinsButton& f) { f.freeCoinsText = freeCoinsText->RefTo<engine::Text>(); });
  freeCoins->GetComponent<engine::Button>()->onClick.Connect(*freeButton, [freeButton] { freeButton->WatchAd(); });

  auto endPanel = AuthorEndPanel(w, canvas, assets, top, bottom);

  // The picture goes to the card and to the end panel's copy.
  canvas->AddComponent<ImageLoader>([&](ImageLoader& l) {
    l.levelData = assets->levelData;
    l.loaderTxt = loaderText->RefTo<engine::Text>();
    l.imgs = {pictureImage->RefTo<engine::Image>(), endPanel.picture->RefTo<engine::Image>()};
    l.storage = std::make_shared<services::EmbeddedFileStorage>(w.mainThread().poster());
    services::CurlImageDownloader::Options options;
    options.decoder = FullImageDecoder();
    l.downloader = std::make_shared<services::CurlImageDownloader>(w.mainThread().poster(), options);
    l.imageApiFolder = [] { return kelvash::firebase::RemoteText("image_api_folder"); };
  });

  // The shop that short coins open; its packs come with the shop itself.
  auto* shop = Rect(w, "ShopModal", canvas, 360, 0, 720, 1280);
  shop->AddComponent<engine::Image>([](engine::Image& i) { i.color = {0, 0, 0, 0.33f}; });
  auto* shopContent = Rect(w, "Content", shop, 360, 380, 560, 420);
  shopContent->AddComponent<engine::Image>([](engine::Image& i) {
    i.sprite = Picture("Assets/Texture/Game/button.svg");
    i.color = kPanel;
  });
  Label(Rect(w, "Title", shopContent, 280, 40, 520, 70), "Coin shop", 48, kGold, true);
  Label(Rect(w, "Body", shopContent, 280, 150, 520, 120), "Coin packs are coming soon.", 32, kWhite);
  auto* close = ButtonRect(w, "CloseButton", shopContent, 500, 16, 80, 64, "X", kGold, kInk, 36);
  auto* shopModal = shop->AddComponent<Modal>([&](Modal& m) {
    m._content = shopContent->shared_from_this();
    m._openEventName = "shop_opened";
  });
  close->GetComponent<engine::Button>()->onClick.Connect(*shopModal, [shopModal] { shopModal->Close(); });
  shop->SetActive(false);
  unlock->shopModal = shop->shared_from_this();

  UpdatePrompt(w, canvas, assets);
  // Last, so the curtain covers everything, the panels too.
  auto* loader = Curtain(w, canvas);
  endPanel.panel->gameLoader = loader->RefTo<GameLoader>();

  home->GetComponent<engine::Button>()->onClick.Connect(*loader, [loader] { loader->ToMainMenu(); });
  // The back key closes the open panel, or with none open goes home.
  canvas->AddComponent<BackKey>([&](BackKey& b) {
    b.panels = {shopModal->RefTo<Modal>()};
    b.loader = loader->RefTo<GameLoader>();
  });

  // The board and the panel talk through the channels.
  auto* listeners = w.CreateObject("Listeners");
  auto* end = endPanel.panel;
  listeners->AddComponent<engine::EventListener>([&](engine::EventListener& l) {
    l.channel = assets->wordChanged;
    l.response = {[panel] { panel->OnWordChanged(); }};
  });
  listeners->AddComponent<engine::EventListener>([&](engine::EventListener& l) {
    l.channel = assets->wordFound;
    l.response = {[panel] { panel->OnWordFound(); }, [freeButton] { freeButton->OnWordFound(); },
                  [end] { end->OnWordFoundEvent(true); }};
  });
  listeners->AddComponent<kelvash::core::FieldCellGameEventListener>([&](kelvash::core::FieldCellGameEventListener& l) {
    l.channel = assets->fieldCellRemoved;
    l.response = {[panel](FieldCell* cell) { panel->OnFieldCellRemoved(cell); }};
  });
  listeners->AddComponent<kelvash::core::TypingButtonGameEventListener>(
      [&](kelvash::core::TypingButtonGameEventListener& l) {
        l.channel = assets->typingButtonClicked;
        l.response = {[field](TypingButton* b) { field->OnChoiceLetterClicked(b); }};
      });
  listeners->AddComponent<kelvash::core::RewardTypeResponseGameEventListener>(
      [&](kelvash::core::RewardTypeResponseGameEventListener& l) {
        l.channel = assets->unlockedReward;
        l.response = {[field](kelvash::ads::RewardTypeResponse r) { field->OnRewardUnlocked(r); },
                      [panel](kelvash::ads::RewardTypeResponse r) { panel->OnRewardUnlocked(r); },
                      [freeButton](kelvash::ads::RewardTypeResponse r) { freeButton->OnRewardUnlocked(r); }};
      });
  // The ads' rewards: free coins and the doubled level coins. The listener
  // lives here, not on the free-coins button, which hides itself.
  listeners->AddComponent<kelvash::core::RewardTypeResponseGameEventListener>(
      [&](kelvash::core::RewardTypeResponseGameEventListener& l) {
        l.channel = assets->rewardAdWatched;
        l.response = {[freeButton](kelvash::ads::RewardTypeResponse r) { freeButton->OnRewardUnlocked(r); },
                      [end](kelvash::ads::RewardTypeResponse r) { end->OnAdWatched(r); }};
      });
  listeners->AddComponent<KeyboardTyping>([&](KeyboardTyping& k) {
    k.panel = panel->RefTo<TypingPanel>();
    k.field = field->RefTo<CrosswordField>();
  });
  // Shown by the coin total: at once when the game comes from the menu, and
  // when the save loads if the program opens on this scene.
  freeButton->Refresh();
  if (auto* saves = w.FindObjectOfType<kelvash::serialization::SaveManager>(true))
    saves->OnSaveLoaded.Connect(*freeButton,
                                [freeButton](std::shared_ptr<kelvash::serialization::SaveData>) { freeButton->Refresh(); });
}

}  // namespace

void RegisterGameScenes(engine::World& world, std::shared_ptr<GameAssets> assets) {
  world.RegisterScene(kMainMenuScene, [assets](engine::World& w) { BuildMainMenu(w, assets); });
  world.RegisterScene(kGameScene, [assets](engine::World& w) { BuildGame(w, assets); });
}

}  // namespace app
