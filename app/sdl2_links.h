#pragma once
// The desktop's address opener: SDL hands a checked https: or mailto:
// address to the system's handler (browser, mail program).
#include "services/links.h"

namespace app {

class SdlLinks final : public services::links::LinkOpener {
 public:
  bool Open(const std::string& address) override;
};

}  // namespace app
