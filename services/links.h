#pragma once
// Opening an address with the system's handler: the legal, privacy and social
// pages, another game's store page, a mail to the contact address. Only
// "https:" and "mailto:" addresses are opened; anything else is an error line.
//
// The program installs the desktop's opener (app/sdl2_links.h); headless runs
// and tests keep the recording one, which opens nothing.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace services::links {

class LinkOpener {
 public:
  virtual ~LinkOpener() = default;
  // Hands a checked address to the system; false when that failed.
  virtual bool Open(const std::string& address) = 0;
};

// Records every address it is given; the default, and the tests' double.
class RecordingLinks final : public LinkOpener {
 public:
  bool failNext = false;
  bool Open(const std::string& address) override;
  std::vector<std::string> opened;
};

// "https://host..." or "mailto:someone...", without spaces or control
// characters.
bool IsOpenable(std::string_view address);

// Opens `address` through the installed opener when it is openable; an error
// line otherwise. True when it was handed over.
bool OpenLink(const std::string& address);

// The installed opener (a RecordingLinks until one is installed).
std::shared_ptr<LinkOpener> Links();
// Installs `opener`; empty goes back to a fresh recording one.
void SetLinks(std::shared_ptr<LinkOpener> opener);

}  // namespace services::links
