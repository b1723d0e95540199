/*
 * Implements unrelated scene helpers that share no state with one another. Each does its work in
 * Awake or Start and keeps no running update. Missing targets are skipped quietly.
 */
#include "kelvash/ui/small_widgets.h"

#include "engine/draw_list.h"
#include "engine/input.h"
#include "engine/prefs.h"
#include "engine/world.h"
#include "kelvash/localization/localization_manager.h"
#include "kelvash/serialization/save_manager.h"

void LevelDisplay::Start() {
  auto* text = textToUpdate.get();
  if (!text) return;
  // The authored text is the translation key, so it has to be read before the label is
  // overwritten.
  key = text->text;
  auto* saves = kelvash::serialization::SaveManager::Instance();
  auto* localization = kelvash::localization::LocalizationManager::Instance();
  // With no save the label keeps showing the raw key.
  if (!saves || !saves->save()) return;
  const std::string level = std::to_string(saves->save()->getGameData()->level);
  std::string label = localization ? localization->translate(key) : key;
  if (stringTochange.empty()) {
    text->text = label;
    return;
  }
  // The search resumes after the inserted number, so a level that contains the placeholder is not
  // replaced again: placeholder "1" and level 12 turn "1" into "12" and stop.
  for (size_t at = label.find(stringTochange); at != std::string::npos;
       at = label.find(stringTochange, at + level.size()))
    label.replace(at, stringTochange.size(), level);
  text->text = label;
}

void FitScreen::Start() {
  const auto screen = world().input().screenSize();
  const engine::ScreenView view(screen, engine::Camera::main());
  // The point is counted from the screen's bottom-left corner, y up; our
  // screen points run down from the top, so it lies 3 screens above the top.
  const auto p = view.ScreenToWorld({4 * screen.x, screen.y - 4 * screen.y});
  // Depth 0 is the camera's own plane.
  const auto* camera = engine::Camera::main();
  const float z = camera && camera->gameObject() ? camera->gameObject()->position().z : 0;
  gameObject()->transform.localScale = {p.x, p.y, z};
}

void PreferenceObjectActivator::Start() {
  auto& prefs = engine::Prefs::Shared();
  // An unset preference reads as 0, which is what makes a condition of 0 match on a first run.
  const int value = prefs.GetInt(settingLabel, 0);
  if (auto* target = targetObj.get()) target->SetActive(value == intValueCondition);
  // Stored after the comparison, so the new value first matters at the next check.
  if (updateValueAfterCheck) prefs.SetInt(settingLabel, newValue);
}

void EnableOnStart::Awake() {
  if (OnAwake)
    if (auto* o = ObjectToActivate.get()) o->SetActive(true);
}

void EnableOnStart::Start() {
  // Awake and Start test opposite values of the flag, so one of them acts and the other does
  // nothing.
  if (!OnAwake)
    if (auto* o = ObjectToActivate.get()) o->SetActive(true);
}

void PersistantObject::Awake() {
  auto& w = world();
  for (auto& root : w.persistentScene().roots()) {
    if (!root || root.get() == gameObject() || root->IsDestroyed()) continue;
    // Both the name and the component must match; persistent objects with different names live
    // side by side.
    if (root->name() == gameObject()->name() && root->GetComponent<PersistantObject>()) {
      w.Destroy(gameObject());
      return;
    }
  }
  w.DontDestroyOnLoad(gameObject());
}
