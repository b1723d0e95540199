#pragma once
// A manager the scenes may hold; it has no fields and does nothing.
#include <string_view>

#include "kelvash/core/singleton.h"

class AuthManager : public kelvash::core::Singleton<AuthManager> {
 public:
  static constexpr std::string_view kTypeName = "AuthManager";
};
