// A save end to end (SaveGame: encode the record, write it crash-safely)
// against writing the same pre-encoded bytes with the same crash-safe
// sequence. The goal is SaveGame within 1.1x of that baseline: encoding and
// the manager add almost nothing to the disk's flushes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/application.h"
#include "engine/atomic_file.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/world.h"
#include "kelvash/game/game_manager.h"
#include "kelvash/game/start_up.h"
#include "kelvash/localization/localization_manager.h"
#include "kelvash/serialization/nrbf_writer.h"
#include "kelvash/serialization/save_manager.h"

namespace {

namespace fs = std::filesystem;
using kelvash::serialization::SaveData;
using kelvash::serialization::SaveManager;

// mkdtemp overwrites the six X's with a unique suffix and creates the folder, so the pattern must
// be a writable string ending in them. Failure aborts, since no benchmark here can run without its
// folder.
fs::path MakeDataFolder() {
  std::string pattern = (fs::temp_directory_path() / "kelvash-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}

// A player some weeks in: two locales, a level half done, a calendar, an account.
void FillTypicalRecord(SaveData& s) {
  s.coins = 1375;
  auto fr = s.getGameData();
  fr->level = 48;
  *fr->unlockedCells = {"00", "10", "20", "31", "41", "52", "62", "13", "23"};
  *fr->wordsFound = {"CHATEAU", "RIVIERE", "MONTAGNE"};
  *fr->unlockedHints = {"MONTAGNE"};
  // The second locale gets only a level; its lists stay as the constructor left them.
  auto en = std::make_shared<kelvash::serialization::GameplaySaveData>(std::string("en"));
  en->level = 7;
  s.gameDatas->push_back(en);
  for (int d = 1; d <= 6; ++d) {
    char date[16];
    // Zero padding keeps the date at ten characters: d = 1 gives "2024-05-01", which fits the
    // buffer with its terminator. The flag passed with it below is true for days 1 to 5 and false
    // for day 6.
    std::snprintf(date, sizeof date, "2024-05-%02d", d);
    s.dailyRewardsData->rewards->push_back(std::make_shared<kelvash::serialization::DailyRewardSaveData>(
        std::string(date), d < 6));
  }
  s.adsData->availableAds = 10;
  s.adsData->date = "2024-05-06";
  s.userInfo->logged = true;
  s.userInfo->userId = "Jx81kQp0cVbYz3s7TqLm2Wn5RdE1";
  s.userInfo->facebookId = "10228374650192837";
  s.userInfo->email = "player@mail.example";
  s.userInfo->lastGiftDate = "2024-05-05";
}

// The first scene of the program, in a data folder of its own.
struct Setup {
  Setup() : folder(MakeDataFolder()) {
    engine::Log::SetConsoleEnabled(false);
    // Log and Prefs are reached statically and shared by the whole process, so each Setup applies
    // these settings again.
    engine::Prefs::Shared().OpenInMemory();
    // The data path and language are set before the scene loads, so that components created by the
    // load already find them.
    world.application().SetPersistentDataPath(folder);
    world.application().SetSystemLanguage(engine::SystemLanguage::French);
    world.RegisterScene("MainMenu", [](engine::World& w) {
      w.CreateObject("LocalizationManager")->AddComponent<kelvash::localization::LocalizationManager>([](auto& m) {
        auto fr = std::make_shared<kelvash::localization::LocaleTranslation>();
        fr->locale = "fr";
        // One object serves as both the only list entry and the default translation.
        m.localesTranslations = {fr};
        m.defaultTrans = fr;
      });
      w.CreateObject("GameManager")->AddComponent<GameManager>();
      w.CreateObject("SaveManager")->AddComponent<SaveManager>(
          [](SaveManager& m) { m.startUp = kelvash::game::StartUpChain(); });
    });
    world.LoadSceneNow("MainMenu");
    // The load above creates the SaveManager, so its instance can be fetched only from here on.
    // The record is then filled in memory, and each benchmark starts from the same content.
    manager = SaveManager::Instance();
    FillTypicalRecord(*manager->save());
  }
  ~Setup() {
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing, as an exception leaving a
    // destructor would end the program.
    fs::remove_all(folder, ec);
  }
  fs::path folder;
  engine::World world;
  // Not owned: it points to the component in the world's scene, so it must not be used once the
  // world is gone.
  SaveManager* manager = nullptr;
};

// The library may call this function several times while it settles the iteration count. Each call
// builds its own Setup, outside the timed loop.
void BM_SaveGame(benchmark::State& state) {
  Setup setup;
  int subscriberCalls = 0;
  setup.manager->OnGameSaved.Add(&subscriberCalls, "count", [&](auto) { ++subscriberCalls; });
  for (auto _ : state)
    if (!setup.manager->SaveGame(true)) {
      state.SkipWithError("the save failed");
      break;
    }
  state.counters["bytes"] = static_cast<double>(fs::file_size(setup.manager->GetSavePath(false)));
  benchmark::DoNotOptimize(subscriberCalls);
}
BENCHMARK(BM_SaveGame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_AtomicWriteBaseline(benchmark::State& state) {
  Setup setup;
  // Encoding once before the loop leaves only the file write in the measured time.
  const auto bytes = kelvash::serialization::nrbf::EncodeSaveData(*setup.manager->save());
  const auto path = setup.manager->GetSavePath(false);
  for (auto _ : state) engine::WriteFileAtomic(path, bytes);
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_AtomicWriteBaseline)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Both in turn within one loop, so the disk's drift over the run (other
// writers, flush queues) falls on both alike; the ratio counter is the figure.
void TimeSaveAgainstAtomicWrite(benchmark::State& state, Setup& setup) {
  const auto bytes = kelvash::serialization::nrbf::EncodeSaveData(*setup.manager->save());
  // A file of its own in the same folder keeps the baseline on the same disk without replacing the
  // save that SaveGame writes.
  const auto baselinePath = setup.folder / "baseline.bin";
  using Clock = std::chrono::steady_clock;
  // The braces matter: a duration declared without them starts with an indeterminate value.
  Clock::duration saveTime{}, baseTime{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!setup.manager->SaveGame(true)) {
      state.SkipWithError("the save failed");
      break;
    }
    // One reading ends the save and starts the write, so no time is lost between them. A failed
    // save leaves the loop before either sum is touched, so the sums cover whole pairs only.
    const auto t1 = Clock::now();
    engine::WriteFileAtomic(baselinePath, bytes);
    const auto t2 = Clock::now();
    saveTime += t1 - t0;
    baseTime += t2 - t1;
  }
  // This divides the sums instead of averaging the ratios, so slow pairs weigh more: saves of 110
  // and 300 us against writes of 100 and 300 us give 410 / 400 = 1.025, not 1.05.
  state.counters["ratio"] = std::chrono::duration<double>(saveTime).count() /
                            std::chrono::duration<double>(baseTime).count();
  state.counters["bytes"] = static_cast<double>(bytes.size());
  if (state.iterations() > 0) {
    const auto perSave = [&](Clock::duration d) {
      // Mean microseconds per iteration: 2 s over 500 iterations gives 4000. The table's own time
      // covers the save and the write together, hence these separate counters.
      return std::chrono::duration<double, std::micro>(d).count() / static_cast<double>(state.iterations());
    };
    state.counters["save_us"] = perSave(saveTime);
    state.counters["write_us"] = perSave(baseTime);
  }
}

void BM_InterleavedRatio(benchmark::State& state) {
  Setup setup;
  TimeSaveAgainstAtomicWrite(state, setup);
}
BENCHMARK(BM_InterleavedRatio)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Records from empty to 14 locales with `range(0)` texts in each list: the
// cost of a save must grow with its bytes, not faster.
void FillLocales(SaveData& s, int texts) {
  static const char* kLocales[] = {"fr", "en", "ru", "pt", "es", "it", "de", "ar", "no", "da", "nl", "jp", "tr", "se"};
  s.gameDatas->clear();
  // Zero leaves no locales at all, rather than 14 with empty lists; the rest of the typical record
  // stays.
  if (texts == 0) return;
  for (const char* locale : kLocales) {
    auto g = std::make_shared<kelvash::serialization::GameplaySaveData>(std::string(locale));
    g->level = texts;
    for (int i = 0; i < texts; ++i) {
      // The remainder comes first, then the hundreds: i = 257 gives "57" and "2", so "572".
      g->unlockedCells->push_back(std::to_string(i % 100) + std::to_string(i / 100));
      // Words carry the locale and so differ between locales ("frWORD7", "enWORD7"), while each
      // locale repeats the same cell and hint texts. At 3000 texts the record holds 14 x 3 x 3000
      // = 126,000 list entries.
      g->wordsFound->push_back(std::string(locale) + "WORD" + std::to_string(i));
      g->unlockedHints->push_back("HINT" + std::to_string(i));
    }
    s.gameDatas->push_back(g);
  }
}

void BM_InterleavedRatioBySize(benchmark::State& state) {
  Setup setup;
  // Must come before the timing call, which encodes the baseline's bytes from the record as it
  // stands then.
  FillLocales(*setup.manager->save(), static_cast<int>(state.range(0)));
  TimeSaveAgainstAtomicWrite(state, setup);
}
BENCHMARK(BM_InterleavedRatioBySize)->ArgName("texts")->Arg(0)->Arg(100)->Arg(1000)->Arg(3000)
    ->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// What SaveGame adds to the baseline, on its own: encoding the record.
void BM_EncodeRecord(benchmark::State& state) {
  Setup setup;
  for (auto _ : state) benchmark::DoNotOptimize(kelvash::serialization::nrbf::EncodeSaveData(*setup.manager->save()));
}
BENCHMARK(BM_EncodeRecord)->Unit(benchmark::kMicrosecond);

// The encoding alone over the same sizes: the part of a save's cost that is
// ours rather than the disk's.
void BM_EncodeBySize(benchmark::State& state) {
  Setup setup;
  FillLocales(*setup.manager->save(), static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    auto encoded = kelvash::serialization::nrbf::EncodeSaveData(*setup.manager->save());
    bytes = encoded.size();
    benchmark::DoNotOptimize(encoded);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeBySize)->ArgName("texts")->Arg(0)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

// Prints the ratio of the two after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colour codes are used only when stdout is a terminal, so redirected output stays plain text.
  RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    // With --benchmark_repetitions the median stands for the function.
    for (const auto& run : runs) {
      // The function name leaves out arguments and options such as the minimum time, so Finalize
      // can look results up by the plain name.
      const auto& name = run.run_name.function_name;
      if (auto r = run.counters.find("ratio"); r != run.counters.end() && run.run_type == Run::RT_Iteration) {
        if (name == "BM_InterleavedRatio") interleaved_ = r->second.value;
        else if (name == "BM_InterleavedRatioBySize") {
          auto b = run.counters.find("bytes");
          // Each iteration run adds a row, so repetitions of one size give several rows. A run
          // without a bytes counter shows 0.
          bySize_.push_back({run.run_name.args, r->second.value, b == run.counters.end() ? 0 : b->second.value});
        }
      }
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        // Once a median is stored, the name in medians_ stops later single runs from overwriting
        // it. Without repetitions the last iteration run counts.
        times_[name] = run.GetAdjustedRealTime();
        medians_.insert(name);
      } else if (run.run_type == Run::RT_Iteration && !medians_.count(name)) {
        times_[name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto save = times_.find("BM_SaveGame");
    auto base = times_.find("BM_AtomicWriteBaseline");
    // A filter may leave out either benchmark, and then no line is printed. If only the
    // interleaved one was left out, its figure prints as 0.000x.
    if (save != times_.end() && base != times_.end() && base->second > 0)
      std::printf("SaveGame / atomic write of the same bytes: %.3fx separately, %.3fx interleaved (goal: at most 1.10x)\n",
                  save->second / base->second, interleaved_);
    if (!bySize_.empty()) {
      std::printf("SaveGame / atomic write of its bytes, 14 locales (goal: at most 1.50x at every size)\n");
      std::printf("  %-14s %12s %8s %s\n", "texts per list", "bytes", "ratio", "goal");
      for (const auto& r : bySize_)
        std::printf("  %-14s %12.0f %7.3fx %s\n", r.args.c_str(), r.bytes, r.ratio, r.ratio <= 1.5 ? "held" : "MISSED");
    }
  }

 private:
  // Real time per iteration by function name, in the unit of the run. The two entries that are
  // divided both use microseconds, so their quotient has no unit.
  std::map<std::string, double> times_;
  std::set<std::string> medians_;
  double interleaved_ = 0;
  // Rows are built from a braced list, so the field order must match the push_back in ReportRuns:
  // arguments, ratio, bytes.
  struct SizeRow {
    std::string args;
    double ratio;
    double bytes;
  };
  std::vector<SizeRow> bySize_;
};

}  // namespace

int main(int argc, char** argv) {
  // Initialize takes the flags it knows out of argv; whatever remains is unrecognised and ends the
  // program with status 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Passing this reporter replaces the default console one; its results gather during the run and
  // are printed by Finalize.
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
