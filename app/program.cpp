#include "app/program.h"

#include <CLI/CLI.hpp>
#include <SDL.h>
#include <atomic>
#include <csignal>
#include <iostream>

#include "app/analytics_setup.h"
#include "app/backend_setup.h"
#include "app/app_options.h"
#include "app/autoplay.h"
#include "app/bug_report.h"
#include "app/driver.h"
#include "app/log_file.h"
#include "app/online_setup.h"
#include "app/scenes.h"
#include "app/shop_setup.h"
#include "app/sdl2_platform.h"
#include "engine/application.h"
#include "engine/folder_lock.h"
#include "engine/frame_loop.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/world.h"
#include "kelvash/game/pack_builder.h"
#include "kelvash/serialization/save_tool.h"
#include "services/ads.h"
#include "services/local_account_folder.h"

namespace app {
namespace {

// The world a stop signal asks to quit; set while it runs.
std::atomic<engine::Application*> g_signalled{nullptr};

void OnSignal(int) {
  if (auto* app = g_signalled.load()) app->Quit();
}

// A whole number within [lo, hi], with an error that says what the option takes.
CLI::Validator WholeNumber(long long lo, long long hi, const std::string& what) {
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        long long value = 0;
        std::size_t used = 0;
        try {
          value = std::stoll(text, &used, 10);
        } catch (const std::exception&) {
          used = 0;
        }
        if (used == 0 || used != text.size() || value < lo || value > hi)
          return "takes " + what + " from " + std::to_string(lo) + " to " + std::to_string(hi) + ", not '" + text + "'";
        return {};
      },
      "", "WholeNumber");
}

// Headless: no window and no sound, a fixed 60 Hz step, the same frame order
// as the window. A stop signal quits the run; after it, the signal's default
// stops the program again.
int RunHeadless(engine::World& world, const AppOptions& options) {
  g_signalled.store(&world.application());
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  constexpr float kStep = 1.0f / 60;
  SettledHeadlessPlatform platform(world, {static_cast<float>(options.width), static_cast<float>(options.height)});
  std::exception_ptr failure;
  try {
    engine::FrameLoop().RunFixed(world, platform, kStep, options.frames);
  } catch (...) {
    failure = std::current_exception();
  }
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  g_signalled.store(nullptr);
  if (failure) std::rethrow_exception(failure);
  return 0;
}

// What the command line can ask for, bound to where the answers go.
struct CommandLine {
  CLI::App cli{"Kelvash: a picture crossword. Each level shows a picture and a small crossword to fill in.", "kelvash"};
  AppOptions options;
  AutoplayOptions autoplay;
  CLI::Option* autoplayOption = nullptr;
  CLI::Option* seedOption = nullptr;
  unsigned seed = 0;
  CLI::App* dump = nullptr;
  CLI::App* write = nullptr;
  CLI::App* report = nullptr;
  std::filesystem::path dumpFile, writeJson, writeOut, reportFile;
  std::string autoplayLevels;
  CLI::App* packBuild = nullptr;
  CLI::App* packCheck = nullptr;
  std::filesystem::path packSource, packOut, packFile, packContent;
};

void DefinePlayOptions(CommandLine& c) {
  auto& cli = c.cli;
  auto& options = c.options;
  cli.set_version_flag("--version", std::string("kelvash ") + KELVASH_APP_VERSION);
  cli.add_option("--data-dir", options.dataDir,
                 "Folder for the save file and settings (default $XDG_DATA_HOME/kelvash or ~/.local/share/kelvash)");
  cli.add_option("--accounts-dir", options.accountsDir,
                 "Folder of the local accounts and their cloud saves, shared by data folders on this machine "
                 "(default $XDG_DATA_HOME/kelvash-accounts or ~/.local/share/kelvash-accounts)");
  cli.add_option("--content-dir", options.contentDir, "Folder of the game's content (default: the bundled content)")
      ->check(CLI::ExistingDirectory);
  cli.add_flag("--dev", options.dev, "Development build: extra log lines and test switches");
  cli.add_flag("--headless", options.headless, "No window and no sound; fixed frame step");
  cli.add_option("--frames", options.frames, "Run this many frames, then exit")
      ->check(WholeNumber(0, 1'000'000'000, "a number of frames"));
  cli.add_option("--screenshot", options.screenshot, "Render a few frames, write them to this PNG file and exit");
  cli.add_option("--width", options.width, "Window width in points (the layout is fitted into the window)")->check(WholeNumber(200, 4000, "a width in points"));
  cli.add_option("--height", options.height, "Window height in points")
      ->check(WholeNumber(200, 4000, "a height in points"));
  cli.add_flag("--fullscreen", options.fullscreen, "Start full screen (F11 toggles)");
  cli.add_option("--today", options.today,
                 "With --headless or --dev: the date the daily rewards and the gift count by (YYYY-MM-DD)")
      ->check(CLI::Validator([](std::string& v) { return CheckToday(v); }, "YYYY-MM-DD"));
  cli.add_option("--scene", options.scene, "Scene to open first");
  c.autoplayOption =
      cli.add_option("--autoplay", c.autoplayLevels,
                     "With --headless: a built-in player plays N levels (or all: to the end of the pack), then exits")
          ->check(WholeNumber(1, AutoplayOptions::kAll, "a number of levels") | CLI::IsMember({"all"}));
  c.seedOption = cli.add_option("--seed", c.seed,
                                "Seed of every random choice (bought letters, new local account ids, the built-in "
                                "player's moves): the same seed and the same input replay a run exactly")
                     ->check(WholeNumber(0, 4294967295LL, "a seed"));
  cli.add_flag("--drive", options.drive,
               "With --headless: read one command a line on standard input and answer each with one line of JSON "
               "(see docs/driving.md)")
      ->excludes(c.autoplayOption);
}

// Support tools: save files (they touch nothing but the files named) and bug reports.
void DefineTools(CommandLine& c) {
  auto* save = c.cli.add_subcommand("save", "Inspect or write save files");
  save->require_subcommand(1);
  c.dump = save->add_subcommand("dump", "Print a save file (current or old format) as JSON");
  c.dump->add_option("FILE", c.dumpFile, "Save file to print")->required();
  c.write = save->add_subcommand("write", "Write a save file from its JSON form, atomically");
  c.write->add_option("JSONFILE", c.writeJson, "JSON form of the record")->required()->check(CLI::ExistingFile);
  c.write->add_option("OUT", c.writeOut, "Save file to write")->required();

  // A report for a bug: the version, the system, the last two logs and the save.
  c.report = c.cli.add_subcommand("report", "Write a bug report file (version, system, last logs, save; no secrets)");
  c.report->add_option("FILE", c.reportFile, "Report file to write")->required();
  c.report->fallthrough();  // `kelvash report FILE --data-dir DIR` reads that data folder

  // Level packs: made from a level source, and checked as the game checks them.
  auto* pack = c.cli.add_subcommand("pack", "Build or check level packs (see docs/level_format.md)");
  pack->require_subcommand(1);
  c.packBuild = pack->add_subcommand("build", "Lay out a level source's crosswords and write the pack");
  c.packBuild->add_option("SOURCE", c.packSource, "Level source (content/levels/<locale>.json)")
      ->required()
      ->check(CLI::ExistingFile);
  c.packBuild->add_option("OUT", c.packOut, "Pack to write")->required();
  c.packCheck = pack->add_subcommand("check", "Check a pack against everything the game relies on");
  c.packCheck->add_option("FILE", c.packFile, "Pack to check")->required();
  c.packCheck->add_option("--content-dir", c.packContent, "Content folder holding the pictures (default: the bundled one)")
      ->check(CLI::ExistingDirectory);
}

// -1 when the command line parsed, else the exit code.
int Parse(CommandLine& c, int argc, char** argv) {
  auto& cli = c.cli;
  try {
    cli.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return cli.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return cli.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return cli.exit(e);
  } catch (const CLI::ParseError& e) {
    // Bad usage: say what was wrong and where to look, and exit 2 as command
    // line tools do.
    std::string where = "kelvash";
    for (const CLI::App* sub = &cli; !sub->get_subcommands().empty();) {
      sub = sub->get_subcommands().front();
      where += " " + sub->get_name();
    }
    std::cerr << where << ": " << e.what() << "\nRun '" << where << " --help' for the options.\n";
    return 2;
  }
  return -1;
}

int Report(const std::filesystem::path& dataDir, const std::filesystem::path& reportFile) {
  BugReportSources sources;
  sources.dataDir = dataDir;
  sources.version = KELVASH_APP_VERSION;
  const char* locale = std::getenv("LC_ALL");
  if (!locale || !*locale) locale = std::getenv("LC_MESSAGES");
  if (!locale || !*locale) locale = std::getenv("LANG");
  sources.locale = locale ? locale : "";
  sources.language = engine::SystemLanguageName(engine::Application().systemLanguage());
  ProbeSdlDrivers(sources);
  const int code = WriteBugReport(sources, reportFile, std::cerr);
  if (code == 0) std::cout << "kelvash: report written to " << reportFile.string() << "\n";
  return code;
}

// Runs the world's first scene the way the options ask: the window, or
// headless frames, the driver or the built-in player.
int RunWorld(engine::World& world, CommandLine& c) {
  auto& options = c.options;
  std::string first = options.scene.empty() ? FirstScene() : options.scene;
  if (!world.HasScene(first)) {
    std::cerr << "kelvash: no scene named '" << first << "'\n";
    return 2;
  }
  if (!options.today.empty() && !options.headless && !options.dev) {
    std::cerr << "kelvash: --today fixes the date only with --headless or --dev\n";
    return 2;
  }
  if (*c.autoplayOption && !options.headless) {
    std::cerr << "kelvash: --autoplay runs without a window; add --headless\n";
    return 2;
  }
  if (options.drive && !options.headless) {
    std::cerr << "kelvash: --drive runs without a window; add --headless\n";
    return 2;
  }
  if (options.headless) {
    if (!options.screenshot.empty()) {
      std::cerr << "kelvash: --screenshot needs a display; it cannot be combined with --headless\n";
      return 2;
    }
    if (*c.autoplayOption) return RunAutoplay(world, c.autoplay, std::cout);
    world.LoadSceneNow(first);
    if (options.drive)
      return RunDriver(world, std::cin, std::cout,
                       {static_cast<float>(options.width), static_cast<float>(options.height)});
    return RunHeadless(world, options);
  }
  options.scene = first;
  return RunSdl(world, options);
}

}  // namespace

int RunProgram(int argc, char** argv) {
  CommandLine c;
  DefinePlayOptions(c);
  DefineTools(c);
  if (int code = Parse(c, argc, argv); code >= 0) return code;
  if (*c.dump) return kelvash::serialization::SaveDump(c.dumpFile, std::cout, std::cerr);
  if (*c.write) return kelvash::serialization::SaveWrite(c.writeJson, c.writeOut, std::cerr);
  if (*c.packBuild) return kelvash::game::RunPackBuild(c.packSource, c.packOut, std::cerr);
  if (*c.packCheck)
    return kelvash::game::RunPackCheck(c.packFile, c.packContent.empty() ? DefaultContentDir(argv[0]) : c.packContent,
                                       std::cout);
  if (*c.autoplayOption)
    c.autoplay.levels = c.autoplayLevels == "all" ? AutoplayOptions::kAll : std::stoi(c.autoplayLevels);
  auto& options = c.options;
  if (*c.seedOption) options.seed = c.seed;
  // The built-in player always replays: its own moves and the game's draws
  // follow one seed, 1 unless given.
  if (*c.autoplayOption) {
    if (!options.seed) options.seed = c.autoplay.seed;
    c.autoplay.seed = *options.seed;
  }

  const std::filesystem::path dataDir =
      options.dataDir.empty() ? engine::Application::DefaultDataPath() : std::filesystem::path(options.dataDir);
  if (*c.report) return Report(dataDir, c.reportFile);
  // One game at a time in a data folder: a second one would start from
  // whatever the first had saved so far, and whichever saved last would undo
  // the other's progress (and turn its log over).
  const engine::FolderLock folderLock(dataDir, "kelvash.lock");
  if (folderLock.state() == engine::FolderLock::State::HeldElsewhere) {
    const auto holder = folderLock.holder();
    const std::string message = "The data folder \"" + dataDir.string() + "\" is in use by another kelvash" +
                                (holder ? " (process " + std::to_string(*holder) + ")" : std::string()) +
                                ": close that one first, or give this one its own --data-dir.";
    std::cerr << "kelvash: " << message << "\n";
    if (!options.headless) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "kelvash", message.c_str(), nullptr);
    return 1;
  }
  // Every run leaves its log in the data folder for a bug report.
  LogFile logFile(dataDir);
  if (folderLock.state() == engine::FolderLock::State::Unavailable)
    engine::Log::Warning("Playing without the data folder's lock: " + folderLock.reason());
  options.dataDir = dataDir;
  engine::Prefs::Shared().Open(dataDir / "prefs.json");
  // The program's services, declared before the world: they end after its
  // scenes, and before the log file closes, the last installed first
  // (analytics last, so every event sent reaches its file).
  engine::Services services;
  InstallDefaultAnalytics(services, dataDir);
  InstallEmbeddedBackend(services, dataDir);
  InstallOnlineServices(services, dataDir,
                        options.accountsDir.empty() ? ::services::local::LocalAccountFolder::DefaultPath()
                                                    : options.accountsDir,
                        options.seed);

  engine::World world;
  world.application().SetPersistentDataPath(dataDir);
  world.application().SetContentPath(options.contentDir.empty() ? DefaultContentDir(argv[0]) : options.contentDir);
  world.application().SetDevelopment(options.dev);
  // Bound to the world's main-thread queue; a post after the world has gone
  // finds the queue closed and is dropped.
  InstallHouseAds(services, world, options.headless);
  InstallShopServices(services, dataDir, world.application().contentPath(), !options.headless, options.today);
  RegisterScenes(world, options.seed);
  return RunWorld(world, c);
}

}  // namespace app
