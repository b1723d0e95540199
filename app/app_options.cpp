#include "app/app_options.h"

#include <system_error>

namespace app {

std::filesystem::path DefaultContentDir(const std::filesystem::path& executable) {
  // The content sits beside the program, in ../share/kelvash/content: in an
  // install (wherever its prefix was moved) and in the build tree alike, where
  // the build links that folder to the sources' content. No path of the
  // machine that built it is kept in the program.
  std::error_code ec;
  // The running file itself: argv[0] is a bare name when the program was found on PATH.
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) exe = std::filesystem::absolute(executable, ec);
  return exe.parent_path().parent_path() / "share" / "kelvash" / "content";
}

}  // namespace app
