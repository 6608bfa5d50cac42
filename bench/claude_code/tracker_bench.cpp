// Tracker passes over a generated corpus (1 GB over 30 days by default), each beside `wc -l`
// over the same files in the same run:
//   cold pass          a new tracker with an empty cache reads every transcript
//   warm pass          nothing changed: list, stat, rebuild the blocks from cached spans (the
//                      blocks of the first pass acknowledged, as the main window does)
//   grown transcript   the largest transcript grew by a few lines and is read again whole
// Environment: WRENFIELD_CORPUS_DIR (default build/claude-code-corpus), WRENFIELD_CORPUS_MB
// (default 1024; the corpus is regenerated when the size differs).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "claude_code/tracker.h"
#include "claude_code/transcript_reader.h"

namespace wrenfield::claude_code {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const Instant kCorpusEnd = *parse_rfc3339("2025-06-30T12:00:00Z");

fs::path corpus_dir() {
  const char* dir = std::getenv("WRENFIELD_CORPUS_DIR");
  return dir != nullptr ? fs::path(dir) : fs::path(WRENFIELD_CORPUS_DIR);
}

std::string corpus_mb() {
  const char* size = std::getenv("WRENFIELD_CORPUS_MB");
  return size != nullptr ? size : "1024";
}

void ensure_corpus() {
  const auto dir = corpus_dir();
  const auto stamp = dir / ".size-mb";
  std::string existing;
  std::ifstream(stamp) >> existing;
  if (existing == corpus_mb()) return;
  fs::remove_all(dir);
  fs::create_directories(dir);
  const auto command = fmt::format("{} {} --size-mb {} --out {}", WRENFIELD_PYTHON, WRENFIELD_CORPUS_SCRIPT, corpus_mb(), dir.string());
  fmt::print(stderr, "generating the corpus: {}\n", command);
  if (std::system(command.c_str()) != 0) std::abort();
  std::ofstream(stamp) << corpus_mb();
}

ClaudeCode fresh_tracker() {
  ClaudeCode tracker;
  tracker.settings_dir = fs::temp_directory_path();
  tracker.state_file = fs::temp_directory_path() / "wrenfield-bench-claude-code-state.json";
  tracker.projects_dir = corpus_dir();
  tracker.settings = ClaudeCodeSettings{.enabled = true,
                                        .merge_gap_min = 5,
                                        .track_since = kCorpusEnd - std::chrono::hours(24 * 30),
                                        .folders = {{"/home/dev/work", "project"}}};
  return tracker;
}

double seconds_of(const std::string& command) {
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) std::abort();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string wc_all() { return fmt::format("find {} -name '*.jsonl' -print0 | xargs -0 wc -l > /dev/null", corpus_dir().string()); }

fs::path largest_transcript() {
  fs::path largest;
  std::uintmax_t size = 0;
  for (const auto& entry : fs::recursive_directory_iterator(corpus_dir())) {
    if (entry.is_regular_file() && entry.path().extension() == ".jsonl" && entry.file_size() > size) {
      size = entry.file_size();
      largest = entry.path();
    }
  }
  return largest;
}

double peak_rss_mb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void corpus_counters(benchmark::State& state) {
  std::uintmax_t bytes = 0, files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(corpus_dir())) {
    if (entry.is_regular_file() && entry.path().extension() == ".jsonl") {
      bytes += entry.file_size();
      ++files;
    }
  }
  state.counters["files"] = static_cast<double>(files);
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

void BM_WcLinesAll(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(seconds_of(wc_all()));
  corpus_counters(state);
}

void BM_ColdPass(benchmark::State& state) {
  std::size_t blocks = 0;
  for (auto _ : state) {
    auto tracker = fresh_tracker();
    const auto start = Clock::now();
    tracker.tick(kCorpusEnd);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    blocks = tracker.blocks.size();
  }
  corpus_counters(state);
  state.counters["blocks"] = static_cast<double>(blocks);
  state.counters["peak_rss_MB"] = peak_rss_mb();
}

void BM_ListAndStat(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(discover(corpus_dir(), kCorpusEnd - std::chrono::hours(24 * 30)));
}

// After the first pass the main window acknowledges everything, as it does within a second.
ClaudeCode settled_tracker() {
  auto tracker = fresh_tracker();
  std::vector<std::string> ids;
  for (const auto& block : tracker.tick(kCorpusEnd)) ids.push_back(block.id);
  tracker.acknowledge(ids);
  return tracker;
}

void BM_WarmPassNothingChanged(benchmark::State& state) {
  auto tracker = settled_tracker();
  for (auto _ : state) benchmark::DoNotOptimize(tracker.tick(kCorpusEnd));
}

// A few lines appended to the largest transcript, as a busy session does between passes.
void grow(const fs::path& path, int round) {
  std::ofstream out(path, std::ios::app | std::ios::binary);
  const auto at = format_rfc3339(kCorpusEnd - std::chrono::minutes(5) + std::chrono::seconds(round % 200));
  out << R"({"parentUuid":null,"isSidechain":false,"cwd":"/home/dev/work/wrenfield","type":"assistant","message":{"role":"assistant","content":[{"type":"text","text":"Running the tests again."}]},"timestamp":")"
      << at << "\"}\n";
  out.close();
  const timespec times[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT},
                             {.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(kCorpusEnd.time_since_epoch()).count(),
                              .tv_nsec = round % 1'000'000'000}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void BM_WarmPassLargestGrew(benchmark::State& state) {
  const auto largest = largest_transcript();
  auto tracker = settled_tracker();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    grow(largest, ++round);
    state.ResumeTiming();
    benchmark::DoNotOptimize(tracker.tick(kCorpusEnd));
  }
  state.counters["file_MB"] = static_cast<double>(fs::file_size(largest)) / 1e6;
}

void BM_ReadLargest(benchmark::State& state) {
  const auto largest = largest_transcript();
  TranscriptReader reader;
  for (auto _ : state) benchmark::DoNotOptimize(reader.parse_file(largest, false));
  state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(largest)) * state.iterations());
}

void BM_WcLinesLargest(benchmark::State& state) {
  const auto largest = largest_transcript();
  for (auto _ : state) state.SetIterationTime(seconds_of("wc -l " + largest.string() + " > /dev/null"));
}

// The cold pass first, so that its peak memory is the process's.
BENCHMARK(BM_ColdPass)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WcLinesAll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ListAndStat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarmPassNothingChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarmPassLargestGrew)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLargest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WcLinesLargest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
}  // namespace wrenfield::claude_code

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  wrenfield::claude_code::ensure_corpus();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
