#include "app/app_options.h"

#include <system_error>

namespace app {

std::filesystem::path DefaultContentDir(const std::filesystem::path& executable) {
  // An installed program finds its content beside it in share/; a build tree
  // uses the source tree's content folder.
  std::error_code ec;
  auto exe = std::filesystem::canonical(executable, ec);
  if (!ec) {
    auto installed = exe.parent_path().parent_path() / "share" / "kelvash" / "content";
    if (std::filesystem::is_directory(installed, ec)) return installed;
  }
  return KELVASH_BUILD_CONTENT_DIR;
}

}  // namespace app
