// Encode and decode of the save message for a typical record and a large one
// (14 locales, an 8-day calendar, 200 unlocked cells). The JSON form of the
// same records is measured alongside as the baseline. Goal: the typical
// record encodes and decodes in under 3 us each.
//
// EncodeProgress writes a record of 1,200, 12,000 and 120,000 progress
// records: the time per progress record (per_record) stays flat and the
// fitted growth (EncodeProgress_BigO, _RMS) is linear, since the writer finds
// objects it has already written by hash.
//
//   save_codec_bench --write_typical=<file>   writes the typical record's
//   message and exits, so that scripts/bench.sh can time Mono's formatter on
//   the very same record.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iostream>
#include <string_view>

#include "kelvash/serialization/nrbf_reader.h"
#include "kelvash/serialization/nrbf_writer.h"
#include "kelvash/serialization/save_json.h"

namespace {

using namespace kelvash::serialization;

std::shared_ptr<SaveData> Typical() {
  auto s = std::make_shared<SaveData>();
  s->currentLocale = "en";
  s->coins = 350;
  auto g = std::make_shared<GameplaySaveData>("en");
  g->level = 12;
  g->unlockedCells->assign({"34", "07", "12", "22"});
  g->wordsFound->assign({"CAT", "DOG"});
  g->unlockedHints->assign({"DOG"});
  s->gameDatas->push_back(g);
  for (const char* day : {"2024-03-01", "2024-03-02", "2024-03-03"}) {
    s->dailyRewardsData->rewards->push_back(std::make_shared<DailyRewardSaveData>(day, true));
  }
  s->adsData->availableAds = 7;
  s->adsData->date = "2024-03-03";
  s->userInfo->logged = true;
  s->userInfo->lastGiftDate = "2024-03-02";
  s->userInfo->userId = "Xk2v9QpL0aTz7bY4cRw1eH3sNf82";
  s->userInfo->facebookId = "10158234567890123";
  s->userInfo->email = "player@example.com";
  return s;
}

std::shared_ptr<SaveData> Large() {
  auto s = Typical();
  const char* locales[] = {"fr", "en", "ru", "pt", "es", "it", "de", "ar", "no", "da", "nl", "jp", "tr", "se"};
  s->gameDatas->clear();
  for (int i = 0; i < 14; ++i) {
    auto g = std::make_shared<GameplaySaveData>(locales[i]);
    g->level = 40 + i;
    const int cells = i == 0 ? 200 : 6;
    for (int c = 0; c < cells; ++c) g->unlockedCells->push_back(std::to_string(c % 20) + std::to_string(c / 20));
    g->wordsFound->assign({"ALPHA", "BRAVO", "CHARLIE"});
    g->unlockedHints->assign({"BRAVO"});
    s->gameDatas->push_back(g);
  }
  s->dailyRewardsData->rewards->clear();
  for (int d = 1; d <= 8; ++d) {
    s->dailyRewardsData->rewards->push_back(std::make_shared<DailyRewardSaveData>("2024-01-0" + std::to_string(d), d < 8));
  }
  return s;
}

// A record holding `count` progress records, each with its own lists.
std::shared_ptr<SaveData> ManyProgress(int count) {
  auto s = Typical();
  s->gameDatas->clear();
  for (int i = 0; i < count; ++i) {
    auto g = std::make_shared<GameplaySaveData>("l" + std::to_string(i % 1000));
    g->level = i;
    g->unlockedCells->assign({"34", "07"});
    g->wordsFound->assign({"W" + std::to_string(i)});
    s->gameDatas->push_back(g);
  }
  return s;
}

void EncodeProgress(benchmark::State& state) {
  const auto count = static_cast<int>(state.range(0));
  const auto record = ManyProgress(count);
  for (auto _ : state) {
    std::string out = nrbf::EncodeSaveData(*record);
    benchmark::DoNotOptimize(out);
  }
  state.SetComplexityN(count);
  state.counters["per_record"] =
      benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Encode(benchmark::State& state, std::shared_ptr<SaveData> (*make)()) {
  const auto record = make();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out = nrbf::EncodeSaveData(*record);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void Decode(benchmark::State& state, std::shared_ptr<SaveData> (*make)()) {
  const std::string message = nrbf::EncodeSaveData(*make());
  for (auto _ : state) {
    auto record = nrbf::DecodeSaveData(message);
    benchmark::DoNotOptimize(record);
  }
  state.counters["bytes"] = static_cast<double>(message.size());
}

void JsonEncode(benchmark::State& state, std::shared_ptr<SaveData> (*make)()) {
  const auto record = make();
  for (auto _ : state) {
    std::string out = ToJsonText(*record);
    benchmark::DoNotOptimize(out);
  }
}

void JsonDecode(benchmark::State& state, std::shared_ptr<SaveData> (*make)()) {
  const std::string text = ToJsonText(*make());
  for (auto _ : state) {
    auto record = FromJsonText<SaveData>(text);
    benchmark::DoNotOptimize(record);
  }
}

BENCHMARK_CAPTURE(Encode, typical, Typical);
BENCHMARK_CAPTURE(Decode, typical, Typical);
BENCHMARK_CAPTURE(Encode, large, Large);
BENCHMARK_CAPTURE(Decode, large, Large);
BENCHMARK(EncodeProgress)->Arg(1200)->Arg(12000)->Arg(120000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK_CAPTURE(JsonEncode, typical_baseline, Typical);
BENCHMARK_CAPTURE(JsonDecode, typical_baseline, Typical);

}  // namespace

int main(int argc, char** argv) {
  constexpr std::string_view kWriteTypical = "--write_typical=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.substr(0, kWriteTypical.size()) != kWriteTypical) continue;
    const std::string path(arg.substr(kWriteTypical.size()));
    const std::string message = nrbf::EncodeSaveData(*Typical());
    std::ofstream out(path, std::ios::binary);
    out.write(message.data(), static_cast<std::streamsize>(message.size()));
    out.close();
    if (!out) {
      std::cerr << "cannot write " << path << "\n";
      return 1;
    }
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
