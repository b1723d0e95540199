/*
 * Checks an address by scheme and shape, then hands it to the opener held by the engine's locator,
 * with a RecordingLinks answering when none is installed.
 */
#include "services/links.h"

#include "engine/log.h"
#include "engine/services.h"

namespace services::links {
namespace {

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
}  // namespace

// failNext makes a single call fail: it clears itself, and the address of that call is not
// recorded.
bool RecordingLinks::Open(const std::string& address) {
  if (failNext) {
    failNext = false;
    return false;
  }
  opened.push_back(address);
  engine::Log::Info("Link opened: " + address);
  return true;
}

bool IsOpenable(std::string_view address) {
  // Unsigned, so bytes from 0x80 up cannot turn negative and be refused as control characters.
  for (unsigned char c : address)
    if (c <= 0x20 || c == 0x7F) return false;
  if (StartsWith(address, "https://")) {
    const auto host = address.substr(8);
    return !host.empty() && host.front() != '/';
  }
  if (StartsWith(address, "mailto:")) return address.size() > 7;
  return false;
}

bool OpenLink(const std::string& address) {
  if (!IsOpenable(address)) {
    engine::Log::Error("Link refused (only https: and mailto: addresses are opened): " + address);
    return false;
  }
  auto opener = Links();
  if (!opener->Open(address)) {
    engine::Log::Error("Link could not be opened: " + address);
    return false;
  }
  return true;
}

std::shared_ptr<LinkOpener> Links() {
  return engine::Locator<LinkOpener>::ValueOr([] { return std::make_shared<RecordingLinks>(); });
}

void SetLinks(std::shared_ptr<LinkOpener> opener) { engine::Locator<LinkOpener>::Reset(std::move(opener)); }

}  // namespace services::links
