// The level-pack tool on its own, without the game's window and sound, so
// the build can make the bundled packs from their sources. The game program
// offers the same commands as `kelvash pack build|check`.
#include <iostream>
#include <string_view>

#include "kelvash/game/pack_builder.h"

int main(int argc, char** argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "build" && argc == 4) return kelvash::game::RunPackBuild(argv[2], argv[3], std::cerr);
  if (command == "check" && (argc == 3 || (argc == 5 && std::string_view(argv[3]) == "--content-dir")))
    return kelvash::game::RunPackCheck(argv[2], argc == 5 ? argv[4] : KELVASH_CONTENT_DIR, std::cout);
  std::cerr << "usage: kelvash_pack build SOURCE OUT\n"
               "       kelvash_pack check FILE [--content-dir DIR]\n";
  return 2;
}
