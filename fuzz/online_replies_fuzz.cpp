// The readers of the online configuration file and of the online services'
// replies: any bytes give a value or an OnlineDataError, nothing else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "services/online_config.h"
#include "services/online_replies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  namespace o = services::online;
  auto attempt = [](auto&& read) {
    try {
      read();
    } catch (const o::OnlineDataError&) {
    }
  };
  attempt([&] { o::ParseOnlineConfig(bytes); });
  attempt([&] { o::ReadSignInReply(bytes); });
  attempt([&] { o::ReadRefreshReply(bytes); });
  attempt([&] { o::ReadDeviceCode(bytes); });
  attempt([&] { o::ReadDevicePoll(bytes); });
  attempt([&] { o::ReadProfileId(bytes); });
  o::ReadErrorMessage(bytes);
  return 0;
}
