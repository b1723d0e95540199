/*
 * Turns the remotely announced version into a prompt, or into nothing. The ready event leads to
 * CheckAgainst, which reads the record, compares versions and switches the authored objects.
 * GoToStore is independent of that check.
 */
#include "kelvash/update/update_modal_activator.h"

#include <string>

#include "engine/application.h"
#include "engine/errors.h"
#include "engine/world.h"
#include "kelvash/firebase/analytics_manager.h"
#include "kelvash/firebase/remote_values.h"
#include "kelvash/serialization/read_error.h"
#include "kelvash/update/version_json.h"

namespace kelvash::update {

void UpdateModalActivator::OnRemoteConfigInitialised(bool loaded) {
  if (!loaded) return;
  CheckAgainst(engine::Application::version());
}

bool UpdateModalActivator::CheckAgainst(std::string_view appVersion) {
  VersionJson announced;
  try {
    announced = ReadVersionJson(firebase::RemoteText(firebase::remote_keys::kVersionInfos));
  } catch (const serialization::SaveReadError&) {
    return false;  // no value or not a version record: no prompt
  }
  const auto order = CompareVersions(announced.version, appVersion);
  // Equal, older and unreadable versions all stop here, before the event is logged.
  if (!order || *order != std::strong_ordering::greater) return false;

  if (auto* analytics = firebase::AnalyticsManager::Instance()) analytics->LogEvent("update_modal_displayed");
  for (auto& object : activateIfNewVersion)
    if (auto* o = object.get()) o->SetActive(true);
  // Hiding comes after showing, so an object in both lists ends up hidden when the update is
  // forced.
  if (announced.forceUpdate) {
    for (auto& object : disableWhenForceUpdate)
      if (auto* o = object.get()) o->SetActive(false);
  }
  return true;
}

void UpdateModalActivator::GoToStore() {
  // Checked before the dereference below, so a forgotten reference gives a named error.
  if (!settings) throw engine::MissingReferenceError("UpdateModalActivator.settings is not set");
  world().application().OpenURL(settings->playstoreUrl);
}

}  // namespace kelvash::update
