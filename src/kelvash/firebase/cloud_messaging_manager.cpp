/*
 * Holds empty bodies: starting it or handing it a token or message has no effect.
 */
#include "kelvash/firebase/cloud_messaging_manager.h"

namespace kelvash::firebase {

void CloudMessagingManager::Init() {}

void CloudMessagingManager::OnTokenReceived(const void*, const std::string&) {}

void CloudMessagingManager::OnMessageReceived(const void*, const std::string&) {}

}  // namespace kelvash::firebase
