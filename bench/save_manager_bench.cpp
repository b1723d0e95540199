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

#include <unistd.h>

#include "engine/application.h"
#include "engine/atomic_file.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/world.h"
#include "kelvash/game/game_manager.h"
#include "kelvash/localization/localization_manager.h"
#include "kelvash/serialization/nrbf_writer.h"
#include "kelvash/serialization/save_manager.h"

namespace {

namespace fs = std::filesystem;
using kelvash::serialization::SaveData;
using kelvash::serialization::SaveManager;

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
  auto en = std::make_shared<kelvash::serialization::GameplaySaveData>(std::string("en"));
  en->level = 7;
  s.gameDatas->push_back(en);
  for (int d = 1; d <= 6; ++d) {
    char date[16];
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
    engine::Prefs::Shared().OpenInMemory();
    world.application().SetPersistentDataPath(folder);
    world.application().SetSystemLanguage(engine::SystemLanguage::French);
    world.RegisterScene("MainMenu", [](engine::World& w) {
      w.CreateObject("LocalizationManager")->AddComponent<kelvash::localization::LocalizationManager>([](auto& m) {
        auto fr = std::make_shared<kelvash::localization::LocaleTranslation>();
        fr->locale = "fr";
        m.localesTranslations = {fr};
        m.defaultTrans = fr;
      });
      w.CreateObject("GameManager")->AddComponent<GameManager>();
      w.CreateObject("SaveManager")->AddComponent<SaveManager>();
    });
    world.LoadSceneNow("MainMenu");
    manager = SaveManager::Instance();
    FillTypicalRecord(*manager->save());
  }
  ~Setup() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  fs::path folder;
  engine::World world;
  SaveManager* manager = nullptr;
};

void BM_SaveGame(benchmark::State& state) {
  Setup setup;
  int subscriberCalls = 0;
  setup.manager->OnGameSaved.Add(&subscriberCalls, "count", [&](auto) { ++subscriberCalls; });
  for (auto _ : state) setup.manager->SaveGame(true);
  state.counters["bytes"] = static_cast<double>(fs::file_size(setup.manager->GetSavePath(false)));
  benchmark::DoNotOptimize(subscriberCalls);
}
BENCHMARK(BM_SaveGame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_AtomicWriteBaseline(benchmark::State& state) {
  Setup setup;
  const auto bytes = kelvash::serialization::nrbf::EncodeSaveData(*setup.manager->save());
  const auto path = setup.manager->GetSavePath(false);
  for (auto _ : state) engine::WriteFileAtomic(path, bytes);
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_AtomicWriteBaseline)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Both in turn within one loop, so the disk's drift over the run (other
// writers, flush queues) falls on both alike; the ratio counter is the figure.
void BM_InterleavedRatio(benchmark::State& state) {
  Setup setup;
  const auto bytes = kelvash::serialization::nrbf::EncodeSaveData(*setup.manager->save());
  const auto baselinePath = setup.folder / "baseline.bin";
  using Clock = std::chrono::steady_clock;
  Clock::duration saveTime{}, baseTime{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    setup.manager->SaveGame(true);
    const auto t1 = Clock::now();
    engine::WriteFileAtomic(baselinePath, bytes);
    const auto t2 = Clock::now();
    saveTime += t1 - t0;
    baseTime += t2 - t1;
  }
  state.counters["ratio"] = std::chrono::duration<double>(saveTime).count() /
                            std::chrono::duration<double>(baseTime).count();
}
BENCHMARK(BM_InterleavedRatio)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// What SaveGame adds to the baseline, on its own: encoding the record.
void BM_EncodeRecord(benchmark::State& state) {
  Setup setup;
  for (auto _ : state) benchmark::DoNotOptimize(kelvash::serialization::nrbf::EncodeSaveData(*setup.manager->save()));
}
BENCHMARK(BM_EncodeRecord)->Unit(benchmark::kMicrosecond);

// Prints the ratio of the two after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    // With --benchmark_repetitions the median stands for the function.
    for (const auto& run : runs) {
      const auto& name = run.run_name.function_name;
      if (auto r = run.counters.find("ratio"); r != run.counters.end() && run.run_type == Run::RT_Iteration)
        interleaved_ = r->second.value;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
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
    if (save != times_.end() && base != times_.end() && base->second > 0)
      std::printf("SaveGame / atomic write of the same bytes: %.3fx separately, %.3fx interleaved (goal: at most 1.10x)\n",
                  save->second / base->second, interleaved_);
  }

 private:
  std::map<std::string, double> times_;
  std::set<std::string> medians_;
  double interleaved_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
