/*
 * Passes an address to SDL_OpenURL; a failure is logged with SDL's error and returned as false.
 */
#include "app/sdl2_links.h"

#include <SDL.h>

#include "engine/log.h"

namespace app {

bool SdlLinks::Open(const std::string& address) {
  if (SDL_OpenURL(address.c_str()) == 0) return true;
  engine::Log::Error(std::string("The system could not open the address: ") + SDL_GetError());
  return false;
}

}  // namespace app
