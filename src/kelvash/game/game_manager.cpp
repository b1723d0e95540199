#include "kelvash/game/game_manager.h"

#include "engine/application.h"
#include "engine/log.h"
#include "engine/world.h"
#include "kelvash/firebase/analytics_manager.h"
#include "kelvash/game/start_up.h"
#include "kelvash/localization/localization_manager.h"
#include "kelvash/serialization/save_manager.h"

namespace {
// A save manager made on demand runs the game's start-up chain, as an authored one does.
const bool kOnDemandStartUp = (kelvash::serialization::SaveManager::SetOnDemandStartUp(&kelvash::game::StartUpChain), true);

std::string CurrentLocale() {
  auto* localization = kelvash::localization::LocalizationManager::Instance();
  return localization ? localization->GetCurrentLocale() : std::string();
}
}  // namespace

void GameManager::Awake() {
  world().DontDestroyOnLoad(gameObject());
  world().application().SetTargetFrameRate(300);
}

void GameManager::OnDestroy() { opHandle.Release(); }

void GameManager::Init() {
  ++initCalls;
  if (auto* saves = kelvash::serialization::SaveManager::Instance()) _saveData = saves->GetSavedData();
  packLocale = CurrentLocale();
  StartCoroutine(LoadLevels());
}

engine::Routine GameManager::LoadLevels() {
  const std::string address = std::string(kLevelsAddress) + packLocale + ".asset";
  opHandle = world().assets().Load<::Levels>(address);
  // A named awaiter: g++ 12 mishandles lambda temporaries inside co_await.
  engine::WaitUntil loaded{[handle = opHandle] { return handle.IsDone() || !handle.IsValid(); }};
  co_await loaded;
  if (opHandle.Status() != engine::AsyncStatus::Succeeded) {
    engine::Log::Error("=========> From Levels Asset bundle");
    co_await engine::NextFrame{};
  }
  // A pack that could not be loaded is a pack with nothing to play.
  Levels = opHandle.Result() ? opHandle.Result() : std::make_shared<::Levels>();
  auto state = NewGameData();
  ParseCurrentLevel(*state);
  if (gameManagerReady) gameManagerReady->Raise();
}

std::shared_ptr<Level> GameManager::GetCurrentLevel() const {
  if (!Levels || !_saveData) return nullptr;
  const int saved = _saveData->getGameData()->level;
  // A level the load check refused is passed over: the next good one is played.
  auto at = [&](long long position) { return kelvash::game::PlayableLevelFrom(*Levels, position); };
  if (OverridesLevel()) return at(settings->overrideLevelNumber);
  return at(saved);
}

bool GameManager::OverridesLevel() const {
  if (!_saveData) return false;
  const bool testing = world().application().isEditor() || world().application().isDevelopmentBuild();
  return testing && settings && settings->overrideDefaultlevel && _saveData->getGameData()->level == 1;
}

std::shared_ptr<GameData> GameManager::NewGameData() {
  auto state = std::make_shared<GameData>();
  state->random = &random;
  if (levelData) levelData->SetValue(state);
  return state;
}

void GameManager::ParseCurrentLevel(GameData& state) {
  if (auto level = GetCurrentLevel()) {
    // Saved on a level that was passed over: the progress moves on to the one
    // played, so its end leads to the level after it.
    auto progress = _saveData->getGameData();
    if (progress->level >= 1 && progress->level < level->level && !OverridesLevel()) progress->level = level->level;
    state.ParseFromSavedData(level, *_saveData);
  } else {
    engine::Log::Error("No level found kelvash.serialization.GameplaySaveData");
  }
}

void GameManager::InitLevel() {
  auto state = NewGameData();
  if (auto* saves = kelvash::serialization::SaveManager::Instance()) _saveData = saves->GetSavedData();
  if (!_saveData) return;
  _saveData->getGameData();
  ParseCurrentLevel(*state);
}

void GameManager::Play() {
  if (_saveData) {
    if (auto* analytics = kelvash::firebase::AnalyticsManager::Instance())
      analytics->LogEvent("level_start", "level", _saveData->getGameData()->level);
  }
  InitLevel();
  world().LoadScene("Game");
}

void GameManager::ToMainMenu() { world().LoadScene("MainMenu"); }
