#include "app/sdl2_platform.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <vector>
#include <map>
#include <memory>

#include "app/sdl2_audio.h"
#include "app/sdl2_mixer_library.h"
#include "app/sdl2_renderer.h"
#include "app/window_state.h"
#include "engine/application.h"
#include "engine/frame_loop.h"
#include "engine/frame_snapshot.h"
#include "engine/input.h"
#include "engine/log.h"

namespace app {
namespace {

constexpr float kScreenshotStep = 1.0f / 60;
// A title bar and thin edges, until the window manager tells the real frame.
constexpr WindowBorders kAssumedBorders{32, 2, 2, 2};
// Wheel notches to pinch spread, in screen points.
constexpr float kPinchPerNotch = 40;

// Everything SDL that lives for one run, released in reverse order; the
// frames themselves run through engine::FrameLoop.
class SdlPlatform : public engine::Platform {
 public:
  ~SdlPlatform() override {
    renderer_.reset();
    if (target_) SDL_DestroyTexture(target_);
    if (sdlRenderer_) SDL_DestroyRenderer(sdlRenderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (ttf_) TTF_Quit();
    IMG_Quit();
    SDL_Quit();
  }

  int Run(engine::World& world, const AppOptions& options);

  engine::Vec2 screenSize() const override { return logical_; }
  bool PollEvents(engine::Input& input) override;
  void UpdateSound() override {
    if (!sound_ && shownOnce_) StartAfterFirstFrame();
    if (sound_) sound_->Update();
  }
  bool SpriteSize(const engine::Sprite& sprite, engine::Vec2& pixels) override {
    return renderer_->images().SpriteSize(sprite, pixels);
  }
  void Present(const engine::DrawList& frame) override;
  float displayRefreshRate() const override;

 private:
  bool StartText();
  bool OpenWindow(const AppOptions& options);
  bool OpenRenderer(const AppOptions& options);
  // Where the first frame will be drawn, before the renderer says.
  Viewport ExpectedViewport(const AppOptions& options) const;
  // Builds `scene` and makes what its first frame shows (see Run).
  void PrepareFirstFrame(engine::World& world, const std::string& scene,
                         std::future<std::optional<Viewport>> viewport);
  void HandleEvent(const SDL_Event& e, engine::Input& input);
  void HandleFinger(const SDL_Event& e, engine::Input& input);
  void HandleKey(const SDL_Event& e, engine::Input& input);
  void HandleWindowEvent(const SDL_Event& e);
  engine::Vec2 WindowToLogical(float wx, float wy) const;
  Viewport CurrentViewport() const;
  bool WriteScreenshot(const std::filesystem::path& file);
  void SetIcon(const std::filesystem::path& contentDir);
  void NoteWindowPlace();
  void KeepWindowState() const;
  void StartAfterFirstFrame();

  std::filesystem::path dataDir_;   // where the window's place is kept; empty: not kept
  WindowState place_;               // the last place of the window while neither maximised nor full screen
  bool remembers_ = false;
  engine::FrameSnapshot shown_;     // what the window shows now
  bool hidden_ = false;             // minimised or hidden: nothing is drawn

  engine::Vec2 logical_{720, 1280};
  SDL_Window* window_ = nullptr;
  SDL_Renderer* sdlRenderer_ = nullptr;
  SDL_Texture* target_ = nullptr;  // screenshot mode renders here, at the logical size
  bool ttf_ = false;
  std::unique_ptr<SdlRenderer> renderer_;
  SdlAudioBackend* sound_ = nullptr;
  // What the first frame does without: the window icon and the sound, whose
  // library loads off the main thread once the first frame is on screen.
  engine::World* world_ = nullptr;
  bool shownOnce_ = false;
  bool iconSet_ = false;
  std::shared_ptr<PendingAudioBackend> pendingSound_;
  std::future<bool> soundLibrary_;
  std::map<SDL_FingerID, int> fingers_;
  int nextFinger_ = 0;
};

bool SdlPlatform::StartText() {
  if (IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG) == 0) engine::Log::Error(std::string("SDL_image: ") + IMG_GetError());
  if (TTF_Init() != 0) {
    std::fprintf(stderr, "kelvash: cannot start text rendering: %s\n", TTF_GetError());
    return false;
  }
  ttf_ = true;
  return true;
}

void SdlPlatform::PrepareFirstFrame(engine::World& world, const std::string& scene,
                                    std::future<std::optional<Viewport>> viewport) {
  FcInit();
  world.LoadSceneNow(scene);
  // The first frame's list as it stands before its first step: its pictures
  // and texts are most of what the first frame would otherwise make itself.
  engine::DrawList first;
  first.Build(world, logical_,
              [this](const engine::Sprite& s, engine::Vec2& px) { return renderer_->images().SpriteSize(s, px); });
  if (auto shown = viewport.get()) renderer_->Prepare(first, *shown);
}

bool SdlPlatform::OpenWindow(const AppOptions& options) {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");

  // Portrait like the phone, shrunk to fit the screen it opens on, its frame
  // included; where the player left it last time, moved and shrunk onto
  // today's screens.
  WindowBorders borders = kAssumedBorders;
  WindowRect first{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width, options.height};
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
    first = FirstWindowPlace(options.width, options.height, {usable.x, usable.y, usable.w, usable.h}, borders);
  int x = first.x, y = first.y, w = first.w, h = first.h;
  bool maximize = false, placed = false;
  remembers_ = options.screenshot.empty() && !options.dataDir.empty();
  dataDir_ = options.dataDir;
  std::vector<WindowRect> displays;
  for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i)
    if (SDL_GetDisplayUsableBounds(i, &usable) == 0) displays.push_back({usable.x, usable.y, usable.w, usable.h});
  if (remembers_ && !options.fullscreen) {
    if (auto saved = LoadWindowState(dataDir_)) {
      if (auto fits = FitToDisplays(*saved, displays, borders)) {
        x = fits->rect.x, y = fits->rect.y, w = fits->rect.w, h = fits->rect.h;
        maximize = fits->maximized;
        placed = true;
      } else {
        engine::Log::Info("The window's last place is on no screen there is now; it opens at the default size");
      }
    }
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (maximize) flags |= SDL_WINDOW_MAXIMIZED;
  window_ = SDL_CreateWindow("Kelvash", x, y, w, h, flags);
  if (!window_) {
    std::fprintf(stderr, "kelvash: cannot open a window: %s\n", SDL_GetError());
    return false;
  }
  // The window manager tells the frame's size once the window is shown; a
  // frame larger than assumed would push the window off its screen.
  int top = 0, left = 0, bottom = 0, right = 0;
  if (!options.fullscreen && !maximize && SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0 &&
      (top > borders.top || left > borders.left || bottom > borders.bottom || right > borders.right)) {
    borders = {top, left, bottom, right};
    std::optional<WindowState> again;
    if (placed) again = FitToDisplays({{x, y, w, h}, false}, displays, borders);
    else if (!displays.empty()) again = WindowState{FirstWindowPlace(options.width, options.height, displays.front(), borders)};
    if (again && again->rect != WindowRect{x, y, w, h}) {
      x = again->rect.x, y = again->rect.y, w = again->rect.w, h = again->rect.h;
      SDL_SetWindowSize(window_, w, h);
      SDL_SetWindowPosition(window_, x, y);
    }
  }
  place_.rect = {x, y, w, h};
  NoteWindowPlace();
  SDL_SetWindowMinimumSize(window_, kMinWindowWidth, kMinWindowHeight);
  return true;
}

Viewport SdlPlatform::ExpectedViewport(const AppOptions& options) const {
  if (!options.screenshot.empty()) return Viewport::Fit(options.width, options.height, logical_);
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
#if SDL_VERSION_ATLEAST(2, 26, 0)
  SDL_GetWindowSizeInPixels(window_, &w, &h);
#endif
  return Viewport::Fit(w, h, logical_);
}

bool SdlPlatform::OpenRenderer(const AppOptions& options) {
  // Vertical sync where the renderer offers it; the frame loop paces the
  // others to the display's refresh rate.
  sdlRenderer_ = SDL_CreateRenderer(window_, -1, options.screenshot.empty() ? SDL_RENDERER_PRESENTVSYNC : 0);
  if (!sdlRenderer_) sdlRenderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!sdlRenderer_) sdlRenderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!sdlRenderer_) {
    std::fprintf(stderr, "kelvash: cannot create a renderer: %s\n", SDL_GetError());
    return false;
  }
  SDL_StartTextInput();
  return true;
}

Viewport SdlPlatform::CurrentViewport() const {
  if (target_) return Viewport::Fit(static_cast<int>(logical_.x), static_cast<int>(logical_.y), logical_);
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(sdlRenderer_, &ow, &oh);
  return Viewport::Fit(ow, oh, logical_);
}

engine::Vec2 SdlPlatform::WindowToLogical(float wx, float wy) const {
  // Window points to output pixels (high-DPI screens have more of them), then
  // to the letterboxed logical screen.
  int ww = 1, wh = 1, ow = 1, oh = 1;
  SDL_GetWindowSize(window_, &ww, &wh);
  SDL_GetRendererOutputSize(sdlRenderer_, &ow, &oh);
  Viewport v = Viewport::Fit(ow, oh, logical_);
  return v.ToLogical({wx * static_cast<float>(ow) / static_cast<float>(std::max(ww, 1)),
                      wy * static_cast<float>(oh) / static_cast<float>(std::max(wh, 1))});
}

void SdlPlatform::HandleEvent(const SDL_Event& e, engine::Input& input) {
  using engine::Input;
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // Touches arrive as finger events too; their mouse copies are skipped.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      if (e.type == SDL_MOUSEBUTTONDOWN)
        input.PointerDown(Input::kMouse, WindowToLogical(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      else
        input.PointerUp(Input::kMouse, WindowToLogical(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      input.PointerMove(Input::kMouse, WindowToLogical(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
      break;
    case SDL_MOUSEWHEEL:
      if (SDL_GetModState() & KMOD_CTRL) input.Pinch(input.mousePosition(), e.wheel.preciseY * kPinchPerNotch);
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: HandleFinger(e, input); break;
    case SDL_KEYDOWN: HandleKey(e, input); break;
    case SDL_TEXTINPUT: input.TextTyped(e.text.text); break;
    case SDL_WINDOWEVENT: HandleWindowEvent(e); break;
    default: break;
  }
}

void SdlPlatform::HandleFinger(const SDL_Event& e, engine::Input& input) {
  int ww = 1, wh = 1;
  SDL_GetWindowSize(window_, &ww, &wh);
  engine::Vec2 p = WindowToLogical(e.tfinger.x * static_cast<float>(ww), e.tfinger.y * static_cast<float>(wh));
  auto it = fingers_.find(e.tfinger.fingerId);
  if (e.type == SDL_FINGERDOWN) {
    if (it == fingers_.end()) it = fingers_.emplace(e.tfinger.fingerId, nextFinger_++).first;
    input.PointerDown(it->second, p);
  } else if (it != fingers_.end()) {
    if (e.type == SDL_FINGERMOTION) {
      input.PointerMove(it->second, p);
    } else {
      input.PointerUp(it->second, p);
      fingers_.erase(it);
      if (fingers_.empty()) nextFinger_ = 0;
    }
  }
}

void SdlPlatform::HandleKey(const SDL_Event& e, engine::Input& input) {
  if (e.key.repeat) return;
  switch (e.key.keysym.sym) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: input.KeyDown(engine::Key::Back); break;
    case SDLK_BACKSPACE: input.KeyDown(engine::Key::Backspace); break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: input.KeyDown(engine::Key::Return); break;
    case SDLK_SPACE: input.KeyDown(engine::Key::Space); break;
    case SDLK_LEFT: input.KeyDown(engine::Key::Left); break;
    case SDLK_RIGHT: input.KeyDown(engine::Key::Right); break;
    case SDLK_UP: input.KeyDown(engine::Key::Up); break;
    case SDLK_DOWN: input.KeyDown(engine::Key::Down); break;
    case SDLK_TAB: input.KeyDown(e.key.keysym.mod & KMOD_SHIFT ? engine::Key::BackTab : engine::Key::Tab); break;
    case SDLK_F11: {
      bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
      SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      break;
    }
    default: break;
  }
}

void SdlPlatform::HandleWindowEvent(const SDL_Event& e) {
  switch (e.window.event) {
    // Nobody listens to a game that is not on screen.
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN:
      if (sound_) sound_->SetPaused(true);
      hidden_ = true;
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_MAXIMIZED:
      if (sound_) sound_->SetPaused(false);
      hidden_ = false;
      shown_.Forget();
      NoteWindowPlace();
      break;
    case SDL_WINDOWEVENT_EXPOSED: shown_.Forget(); break;
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      shown_.Forget();
      NoteWindowPlace();
      break;
    default: break;
  }
}

bool SdlPlatform::PollEvents(engine::Input& input) {
  SDL_Event e;
  bool open = true;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) open = false;
    else HandleEvent(e, input);
  }
  return open;
}

void SdlPlatform::Present(const engine::DrawList& frame) {
  // A frame that shows what the window shows already is not painted again,
  // and nothing is painted while nobody can see the window.
  if (!target_ && (hidden_ || !shown_.Take(frame))) return;
  // Screenshot mode draws off screen at the logical size and shows nothing.
  SDL_SetRenderTarget(sdlRenderer_, target_);
  renderer_->Render(frame, CurrentViewport());
  if (!target_) SDL_RenderPresent(sdlRenderer_);
  shownOnce_ = true;
}

void SdlPlatform::StartAfterFirstFrame() {
  if (!iconSet_) {
    iconSet_ = true;
    SetIcon(world_->application().contentPath());
  }
  if (!pendingSound_) return;
  if (!soundLibrary_.valid()) {
    soundLibrary_ = std::async(std::launch::async, [] { return Mixer() != nullptr; });
    return;
  }
  if (soundLibrary_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  soundLibrary_.get();
  // The device opens on the main thread, as SDL wants; what the scenes
  // started meanwhile plays from here on.
  std::shared_ptr<engine::AudioBackend> device = OpenSdlAudio(&sound_);
  if (sound_ && hidden_) sound_->SetPaused(true);
  pendingSound_->HandOver(*device);
  world_->SetAudioBackend(device);
  pendingSound_.reset();
}

float SdlPlatform::displayRefreshRate() const {
  SDL_DisplayMode mode;
  const int display = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
  if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0)
    return static_cast<float>(mode.refresh_rate);
  return 0;
}

bool SdlPlatform::WriteScreenshot(const std::filesystem::path& file) {
  int w = static_cast<int>(logical_.x), h = static_cast<int>(logical_.y);
  SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  bool ok = shot && SDL_RenderReadPixels(sdlRenderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels, shot->pitch) == 0 &&
            IMG_SavePNG(shot, file.string().c_str()) == 0;
  if (!ok) std::fprintf(stderr, "kelvash: could not write the screenshot %s: %s\n", file.string().c_str(), SDL_GetError());
  if (shot) SDL_FreeSurface(shot);
  return ok;
}

void SdlPlatform::SetIcon(const std::filesystem::path& contentDir) {
  const auto file = contentDir / "icons" / "kelvash.svg";
  SDL_RWops* rw = SDL_RWFromFile(file.string().c_str(), "rb");
  SDL_Surface* icon = rw ? IMG_LoadSizedSVG_RW(rw, 256, 256) : nullptr;
  if (rw) SDL_RWclose(rw);
  if (!icon) {
    engine::Log::Error("Window icon " + file.string() + " could not be loaded: " + IMG_GetError());
    return;
  }
  SDL_SetWindowIcon(window_, icon);
  SDL_FreeSurface(icon);
}

void SdlPlatform::NoteWindowPlace() {
  const Uint32 flags = SDL_GetWindowFlags(window_);
  place_.maximized = flags & SDL_WINDOW_MAXIMIZED;
  // A maximised or full-screen window keeps the place it goes back to.
  if (flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) return;
  SDL_GetWindowPosition(window_, &place_.rect.x, &place_.rect.y);
  SDL_GetWindowSize(window_, &place_.rect.w, &place_.rect.h);
}

void SdlPlatform::KeepWindowState() const {
  if (remembers_ && window_) SaveWindowState(dataDir_, place_);
}

int SdlPlatform::Run(engine::World& world, const AppOptions& options) {
  logical_ = {static_cast<float>(options.width), static_cast<float>(options.height)};
  if (!StartText()) return 1;
  world_ = &world;
  pendingSound_ = std::make_shared<PendingAudioBackend>();
  world.SetAudioBackend(pendingSound_);
  renderer_ = std::make_unique<SdlRenderer>();
  // The window and its renderer take long to start and need nothing of the
  // world, so meanwhile the first scene is built and what its first frame
  // shows is made. Until the hand-over below the world and renderer_ belong
  // to that thread alone. (It starts after SDL_Init, which switches the C
  // locale while it opens the input method.)
  std::future<void> prepared;
  std::promise<std::optional<Viewport>> viewport;  // ends first: a failure in between cannot leave the thread waiting
  prepared = std::async(std::launch::async, &SdlPlatform::PrepareFirstFrame, this, std::ref(world), options.scene,
                        viewport.get_future());
  const bool window = OpenWindow(options);
  viewport.set_value(window ? std::optional<Viewport>(ExpectedViewport(options)) : std::nullopt);
  const bool opened = window && OpenRenderer(options);
  prepared.get();
  if (!opened) return 1;
  renderer_->Attach(sdlRenderer_);
  int code = 0;
  engine::FrameLoop loop;
  if (!options.screenshot.empty()) {
    target_ = SDL_CreateTexture(sdlRenderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                static_cast<int>(logical_.x), static_cast<int>(logical_.y));
    if (!target_) {
      std::fprintf(stderr, "kelvash: cannot render off screen: %s\n", SDL_GetError());
      code = 1;
    } else {
      loop.RunFixed(world, *this, kScreenshotStep, options.frames < 0 ? 5 : std::max(options.frames, 1));
      code = WriteScreenshot(options.screenshot) ? 0 : 1;
      SDL_SetRenderTarget(sdlRenderer_, nullptr);
    }
  } else {
    loop.Run(world, *this, options.frames);
    NoteWindowPlace();
    KeepWindowState();
  }
  // The world outlives this run; it must not keep calling into a closed mixer.
  world.SetAudioBackend(std::make_shared<engine::NullAudioBackend>());
  pendingSound_.reset();
  if (soundLibrary_.valid()) soundLibrary_.wait();
  if (sound_) CloseSdlAudio();
  sound_ = nullptr;
  return code;
}

}  // namespace

int RunSdl(engine::World& world, const AppOptions& options) {
#ifdef __linux__
  // Without a desktop session SDL would fall back to the console's own video
  // drivers (or probe Wayland noisily); a player wants the plain message.
  if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "kelvash: cannot open the display: DISPLAY and WAYLAND_DISPLAY are unset\n");
    return 1;
  }
#endif
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "kelvash: cannot open the display: %s\n", SDL_GetError());
    return 1;
  }
  SdlPlatform platform;
  return platform.Run(world, options);
}

}  // namespace app
