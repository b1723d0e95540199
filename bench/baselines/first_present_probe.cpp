// Preloaded into a program by scripts/startup_time.py: at the program's first
// SDL_RenderPresent it writes the monotonic time and the number of shared
// objects loaded so far to $FIRST_PRESENT_FILE and ends the process at once.
// The same probe goes into the game and its baseline, so both pay the same.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
int CountObject(dl_phdr_info* info, size_t, void* count) {
  if (info->dlpi_name && info->dlpi_name[0]) ++*static_cast<int*>(count);
  return 0;
}
}  // namespace

extern "C" void SDL_RenderPresent(void* renderer) {
  using Present = void (*)(void*);
  static Present real = reinterpret_cast<Present>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
  if (real) real(renderer);
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  int objects = 0;
  dl_iterate_phdr(CountObject, &objects);
  if (const char* file = std::getenv("FIRST_PRESENT_FILE"))
    if (FILE* out = std::fopen(file, "w")) {
      std::fprintf(out, "%lld.%09ld %d\n", static_cast<long long>(now.tv_sec), now.tv_nsec, objects);
      std::fclose(out);
    }
  _exit(0);
}
