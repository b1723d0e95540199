#pragma once
// Reserved for push messages. The game registers no handler, so nothing here
// acts; the handlers keep the shape the messaging service calls with.
#include <string>
#include <string_view>

#include "kelvash/core/singleton.h"

namespace kelvash::firebase {

class CloudMessagingManager : public core::Singleton<CloudMessagingManager> {
 public:
  static constexpr std::string_view kTypeName = "kelvash.firebase.CloudMessagingManager";

  void Init();
  void OnTokenReceived(const void* sender, const std::string& token);
  void OnMessageReceived(const void* sender, const std::string& message);
};

}  // namespace kelvash::firebase
