#include "app/sdl2_platform.h"

#include <cstdio>

namespace app {

int RunSdl(engine::World&, const AppOptions&) {
  std::fprintf(stderr, "kelvash: the desktop window is not built yet\n");
  return 1;
}

}  // namespace app
