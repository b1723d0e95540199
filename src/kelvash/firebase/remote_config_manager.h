#pragma once
// Starts the backend suite at launch and brings in remote configuration: the
// dependency check, the local defaults, a fresh fetch and its activation,
// then `firebaseInitialzed` raised with true from the next frame's update.
// Lives with its scene: a scene that holds a new instance starts over.
#include <memory>
#include <string_view>
#include <vector>

#include "engine/channel.h"
#include "kelvash/core/singleton.h"
#include "kelvash/firebase/remote_config_defaults.h"

namespace kelvash::firebase {

class RemoteConfigManager : public core::Singleton<RemoteConfigManager> {
 public:
  static constexpr std::string_view kTypeName = "kelvash.firebase.RemoteConfigManager";

  // Scene-authored.
  std::shared_ptr<engine::BoolEventChannel> firebaseInitialzed;
  std::vector<RemoteConfigDefaultValues> defaults;

  // Set once activation has completed; the next update raises the channel.
  bool raiseInit = false;

  void Awake() override;
  void Update() override;

 private:
  void Configure();
};

}  // namespace kelvash::firebase
