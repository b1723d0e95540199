// The baseline of the idle-window benchmark: the least a game window can do.
// It opens a window of the game's size with the renderer the game asks for,
// loads one font, and presents one line of text at 60 Hz until it is stopped.
#include <SDL.h>
#include <SDL_ttf.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {
volatile std::sig_atomic_t g_stop = 0;
void Stop(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  const char* font = argc > 1 ? argv[1] : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::signal(SIGTERM, Stop);
  std::signal(SIGINT, Stop);
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) {
    std::fprintf(stderr, "minimal window: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("baseline", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 720, 1280,
                                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
  TTF_Font* face = TTF_OpenFont(font, 48);
  if (!window || !renderer || !face) {
    std::fprintf(stderr, "minimal window: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Surface* line = TTF_RenderUTF8_Blended(face, "Picture Crossword", SDL_Color{255, 255, 255, 255});
  SDL_Texture* text = SDL_CreateTextureFromSurface(renderer, line);
  SDL_Rect where{100, 600, line->w, line->h};
  SDL_FreeSurface(line);
  auto next = std::chrono::steady_clock::now();
  while (!g_stop) {
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (e.type == SDL_QUIT) g_stop = 1;
    SDL_SetRenderDrawColor(renderer, 0x21, 0x26, 0x44, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, text, nullptr, &where);
    SDL_RenderPresent(renderer);
    next += std::chrono::microseconds(16667);
    std::this_thread::sleep_until(next);
  }
  SDL_DestroyTexture(text);
  TTF_CloseFont(face);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  TTF_Quit();
  SDL_Quit();
  return 0;
}
