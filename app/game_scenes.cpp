#include "app/game_scenes.h"

#include <string>

#include "app/audio_authoring.h"
#include "app/core_services.h"
#include "app/play_widgets.h"
#include "app/ui_authoring.h"
#include "engine/application.h"
#include "engine/graphics.h"
#include "kelvash/firebase/analytics_manager.h"
#include "kelvash/game/crossword_field.h"
#include "kelvash/game/game_manager.h"
#include "kelvash/game/levels.h"
#include "kelvash/game/typing_panel.h"
#include "kelvash/game/unlock_handler.h"
#include "kelvash/ui/game_loader.h"
#include "kelvash/ui/modal.h"

namespace app {
namespace {

using engine::Color;
using engine::GameObject;

constexpr Color kBackground{0x21 / 255.0f, 0x26 / 255.0f, 0x44 / 255.0f, 1};
constexpr Color kPanel{0x2E / 255.0f, 0x35 / 255.0f, 0x60 / 255.0f, 1};
constexpr Color kGold{1.0f, 0xD6 / 255.0f, 0x59 / 255.0f, 1};
constexpr Color kInk{0x24 / 255.0f, 0x26 / 255.0f, 0x40 / 255.0f, 1};
constexpr Color kWhite{1, 1, 1, 1};
constexpr Color kSoft{0.78f, 0.82f, 0.95f, 1};

// The managers every scene may be the first to need: sound and analytics
// (the core services come with the first scene).
void AuthorServices(engine::World& w, const std::shared_ptr<GameAssets>& assets) {
  AuthorCoreServices(w, [assets](GameManager& m) {
    m.levelData = assets->levelData;
    m.gameManagerReady = assets->gameManagerReady;
  });
  AuthorAudioManager(w);
  if (!w.FindObjectOfType<kelvash::firebase::AnalyticsManager>(true))
    w.CreateObject("AnalyticsManager")->AddComponent<kelvash::firebase::AnalyticsManager>();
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

// A rounded button with a label; `onClick` runs on a tap.
GameObject* ButtonRect(engine::World& w, const std::string& name, GameObject* parent, float x, float top, float width,
                       float height, const std::string& text, Color tint, Color ink, float fontSize) {
  auto* o = Rect(w, name, parent, x, top, width, height);
  o->AddComponent<engine::Image>([&](engine::Image& i) {
    i.sprite = Picture("Assets/Texture/Game/button.svg");
    i.color = tint;
  });
  o->AddComponent<engine::Button>();
  auto* label = Rect(w, "Label", o, width / 2, 0, width, height);
  Label(label, text, fontSize, ink, true)->raycastTarget = false;
  return o;
}

GameObject* CoinCounter(engine::World& w, GameObject* parent) {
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
  Label(amount, "", 36, kGold, true);
  amount->AddComponent<CoinLabel>();
  return counter;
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

void BuildMainMenu(engine::World& w, const std::shared_ptr<GameAssets>& assets) {
  AuthorServices(w, assets);
  auto* canvas = Canvas(w);
  CoinCounter(w, canvas);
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

  auto* canvas = Canvas(w);
  // The board shows through: the canvas background would hide it.
  canvas->FindChild("Background")->SetActive(false);

  // Top bar.
  auto* home = ButtonRect(w, "HomeButton", canvas, 80, 20, 120, 64, "Home", kPanel, kWhite, 28);
  auto* level = Rect(w, "LevelNumber", canvas, 360, 20, 300, 64);
  Label(level, "", 40, kWhite, true);
  level->AddComponent<LevelLabel>([&](LevelLabel& l) { l.levelData = assets->levelData; });
  CoinCounter(w, canvas);

  // The level's picture on a rounded card.
  auto* card = Rect(w, "PictureCard", canvas, 360, 110, 600, 350);
  card->AddComponent<engine::Image>([](engine::Image& i) {
    i.sprite = Picture("Assets/Texture/Game/button.svg");
    i.color = kPanel;
    i.raycastTarget = false;
  });
  auto* picture = Rect(w, "Picture", card, 300, 10, 580, 330);
  auto* pictureImage = picture->AddComponent<engine::Image>([](engine::Image& i) {
    i.preserveAspect = true;
    i.raycastTarget = false;
  });
  if (auto state = assets->levelData->Value(); state && !state->image.empty())
    pictureImage->sprite = Picture("Assets/Texture/Levels/" + state->image);

  // The hint line, the prompt shown while no word is selected, and the buy-hint button.
  auto* prompt = Rect(w, "Prompt", canvas, 360, 935, 680, 50);
  Label(prompt, "Tap a word on the board", 30, kSoft)->raycastTarget = false;
  // The hint and its button share the prompt's place, so they show only
  // while a word is selected.
  auto* hintBar = Rect(w, "HintBar", canvas, 360, 0, 720, 1280);
  auto* hint = Rect(w, "HintText", hintBar, 360, 935, 680, 50);
  auto* hintText = Label(hint, "", 32, kWhite);
  hintText->raycastTarget = false;
  auto* buyHint = ButtonRect(w, "BuyHintButton", hintBar, 360, 932, 300, 56, "Hint  25", kGold, kInk, 30);

  // The letter buttons: two rows of seven.
  auto* typing = Rect(w, "TypingPanel", canvas, 360, 995, 720, 160);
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

  // Bottom bar: buy a letter.
  auto* buyLetter = ButtonRect(w, "BuyLetterButton", canvas, 360, 1170, 320, 90, "Letter  10", kGold, kInk, 36);
  auto* unlock = buyLetter->AddComponent<UnlockHandler>([&](UnlockHandler& u) {
    u.GameData = assets->levelData;
    u.levelData = assets->levelData;
    u.unlockedRewardEvent = assets->unlockedReward;
  });
  buyLetter->GetComponent<engine::Button>()->onClick.Connect(*unlock, [unlock] { unlock->UnlockLetter(); });
  buyHint->GetComponent<engine::Button>()->onClick.Connect(*unlock, [unlock] { unlock->UnlockHint(); });
  panel->ShowWhenWordSelected = {typing->shared_from_this(), buyLetter->shared_from_this(),
                                 hintBar->shared_from_this()};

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

  auto* loader = Curtain(w, canvas);
  home->GetComponent<engine::Button>()->onClick.Connect(*loader, [loader] { loader->ToMainMenu(); });
  // The back key closes the open panel, or with none open goes home.
  canvas->AddComponent<BackKey>([&](BackKey& b) {
    b.panels = {shopModal->RefTo<Modal>()};
    b.loader = loader->RefTo<GameLoader>();
  });

  // The board and the panel talk through the channels.
  auto* listeners = w.CreateObject("Listeners");
  listeners->AddComponent<engine::EventListener>([&](engine::EventListener& l) {
    l.channel = assets->wordChanged;
    l.response = {[panel] { panel->OnWordChanged(); }};
  });
  listeners->AddComponent<engine::EventListener>([&](engine::EventListener& l) {
    l.channel = assets->wordFound;
    l.response = {[panel] { panel->OnWordFound(); }};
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
                      [panel](kelvash::ads::RewardTypeResponse r) { panel->OnRewardUnlocked(r); }};
      });
  listeners->AddComponent<KeyboardTyping>([&](KeyboardTyping& k) {
    k.panel = panel->RefTo<TypingPanel>();
    k.field = field->RefTo<CrosswordField>();
  });
}

}  // namespace

void RegisterGameScenes(engine::World& world, std::shared_ptr<GameAssets> assets) {
  world.RegisterScene(kMainMenuScene, [assets](engine::World& w) { BuildMainMenu(w, assets); });
  world.RegisterScene(kGameScene, [assets](engine::World& w) { BuildGame(w, assets); });
}

}  // namespace app
