// The Claude Code tracker's figures, each printed beside its floor measured in the same run and
// beside its goal, with the peak memory of each:
//   cold pass          a new tracker reads every transcript of a corpus; floor: `wc -l` over
//                      the same files (two corpora: the benchmark's own, with one 30 MB session,
//                      and one of many sessions without a large one); beside it, for scale,
//                      the least simdjson itself does over those lines on one thread
//   terminal scan      `wrenfield claude-code scan` over the corpus, and over an empty folder
//   warm pass          nothing changed: list, stat, rebuild the blocks from cached spans; floor:
//                      listing and stat alone. The first pass after the main window
//                      acknowledged everything freezes the blocks and writes the state; it is
//                      reported apart and the figure is taken after it.
//   grown transcript   the largest transcript grew by a few lines, and by 30 MB
// Every figure is the median of several rounds; a floor is measured in the same rounds, so
// that the ratio stays meaningful on a busy machine.
// Environment: WRENFIELD_CORPUS_DIR (default: under the build folder), BENCH_ROUNDS (5),
// BENCH_CORPUS_MB (1024: each corpus's size; a smaller one keeps a shared machine usable),
// BENCH_ONLY (every section: a comma-separated choice of cold, scan and warm, to measure one
// figure in seconds rather than minutes).

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <simdjson.h>

#include "claude_code/tracker.h"

extern char** environ;

namespace wrenfield::claude_code {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const Instant kCorpusEnd = *parse_rfc3339("2025-06-30T12:00:00Z");
const Instant kTrackSince = kCorpusEnd - std::chrono::hours(24 * 30);

// Whether BENCH_ONLY leaves `section` in.
bool runs(std::string_view section) {
  const char* only = std::getenv("BENCH_ONLY");
  if (only == nullptr || *only == '\0') return true;
  std::string_view list(only);
  while (!list.empty()) {
    const auto comma = list.find(',');
    if (list.substr(0, comma) == section) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

int rounds() {
  const char* text = std::getenv("BENCH_ROUNDS");
  return text != nullptr ? std::max(1, std::atoi(text)) : 5;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string load_average() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return fmt::format("{} {} {}", one, five, fifteen);
}

// The process's peak resident memory since the last reset, in MB.
void reset_peak_memory() {
  ::malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}
double peak_memory_mb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

struct Cost {
  double wall_ms = 0;
  double cpu_ms = 0;
  double peak_mb = 0;
};

double cpu_ms(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The cost of `work` in this process.
Cost measure(const std::function<void()>& work) {
  reset_peak_memory();
  const double cpu = cpu_ms(RUSAGE_SELF);
  const auto start = Clock::now();
  work();
  return Cost{.wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count(),
              .cpu_ms = cpu_ms(RUSAGE_SELF) - cpu,
              .peak_mb = peak_memory_mb()};
}

// The cost of a program run to its end, its children included; its output is dropped. Its peak
// memory comes from GNU time, which forks it: a program spawned from here would inherit this
// process's peak across exec.
Cost run_program(const std::vector<std::string>& program, const std::vector<std::string>& extra_environment = {}) {
  const auto peak_file = fs::temp_directory_path() / fmt::format("wrenfield-bench-peak-{}", ::getpid());
  std::vector<std::string> argv = {"/usr/bin/time", "-q", "-f", "%M", "-o", peak_file.string()};
  argv.insert(argv.end(), program.begin(), program.end());
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> environment_text(extra_environment);
  for (char** e = environ; *e != nullptr; ++e) environment_text.emplace_back(*e);
  std::vector<char*> environment;
  for (auto& entry : environment_text) environment.push_back(entry.data());
  environment.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environment.data()) != 0) std::abort();
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  ::posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fmt::print(stderr, "{} failed\n", program[0]);
    std::exit(1);
  }
  double peak_kb = 0;
  std::ifstream(peak_file) >> peak_kb;
  fs::remove(peak_file);
  const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return Cost{.wall_ms = wall, .cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime), .peak_mb = peak_kb / 1024.0};
}

// `wc -l` over every transcript of `dir`, as the shell runs it.
Cost wc_lines(const fs::path& dir) {
  return run_program({"sh", "-c", fmt::format("find '{}' -name '*.jsonl' -print0 | xargs -0 wc -l", dir.string())});
}

struct Corpus {
  std::string name;
  fs::path dir;
  std::string generator_args;
};

void ensure(const Corpus& corpus) {
  const auto stamp = corpus.dir / ".generated-with";
  std::string existing;
  std::getline(std::ifstream(stamp), existing);
  if (existing == corpus.generator_args) return;
  fs::remove_all(corpus.dir);
  fs::create_directories(corpus.dir);
  const auto command = fmt::format("{} {} {} --out {} > /dev/null", WRENFIELD_PYTHON, WRENFIELD_CORPUS_SCRIPT, corpus.generator_args,
                                   corpus.dir.string());
  fmt::print(stderr, "generating the {}: {}\n", corpus.name, command);
  if (std::system(command.c_str()) != 0) std::abort();
  std::ofstream(stamp) << corpus.generator_args;
}

struct Sizes {
  std::uintmax_t bytes = 0, files = 0;
};
Sizes sizes_of(const fs::path& dir) {
  Sizes sizes;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path().extension() == ".jsonl") {
      sizes.bytes += entry.file_size();
      ++sizes.files;
    }
  }
  return sizes;
}

ClaudeCode fresh_tracker(const fs::path& corpus, const fs::path& state_dir) {
  ClaudeCode tracker;
  tracker.settings_dir = state_dir;
  tracker.state_file = state_dir / "claude_code_state.json";
  fs::remove(tracker.state_file);
  tracker.projects_dir = corpus;
  tracker.settings = ClaudeCodeSettings{.enabled = true, .merge_gap_min = 5, .track_since = kTrackSince, .folders = {{"/home/dev/work", "project"}}};
  return tracker;
}

fs::path largest_transcript(const fs::path& dir) {
  fs::path largest;
  std::uintmax_t size = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path().extension() == ".jsonl" && entry.file_size() > size) {
      size = entry.file_size();
      largest = entry.path();
    }
  }
  return largest;
}

// One line of the table.
struct Row {
  std::string figure, measured, floor, ratio, goal;
  std::optional<bool> met;  // nothing: reported without a goal
};
std::vector<Row> table;

void print_table() {
  std::size_t widths[5] = {};
  const auto cells = [](const Row& row) { return std::array<const std::string*, 5>{&row.figure, &row.measured, &row.floor, &row.ratio, &row.goal}; };
  Row header{"figure", "measured (peak memory)", "floor in the same run", "ratio", "goal"};
  for (const auto* row : {&header}) {
    for (int i = 0; i < 5; ++i) widths[i] = std::max(widths[i], cells(*row)[i]->size());
  }
  for (const auto& row : table) {
    for (int i = 0; i < 5; ++i) widths[i] = std::max(widths[i], cells(row)[i]->size());
  }
  const auto print_row = [&](const Row& row, std::string_view verdict) {
    std::string line;
    for (int i = 0; i < 5; ++i) line += fmt::format("{:<{}}  ", *cells(row)[i], widths[i]);
    fmt::print("{}{}\n", line, verdict);
  };
  print_row(header, "");
  for (const auto& row : table) print_row(row, row.met ? (*row.met ? "met" : "NOT MET") : "");
}

std::string ms(double value) { return value < 10 ? fmt::format("{:.1f} ms", value) : fmt::format("{:.0f} ms", value); }
std::string mb(double value) { return fmt::format("{:.0f} MB", value); }

// simdjson's own least work over the same lines, on one thread: every line through the parser's
// first stage and its top-level members stepped over, nothing read. No reader that picks members
// out of every line with this library can cost less.
Cost library_floor(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path().extension() == ".jsonl") files.push_back(entry.path());
  }
  constexpr std::size_t kChunk = std::size_t{256} << 10;
  std::vector<char> buffer;
  simdjson::ondemand::parser parser;
  std::size_t members = 0;
  auto cost = measure([&] {
    for (const auto& path : files) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      std::size_t have = 0;
      while (true) {
        if (buffer.size() < have + kChunk + simdjson::SIMDJSON_PADDING) buffer.resize(have + kChunk + simdjson::SIMDJSON_PADDING);
        const ssize_t n = ::read(fd, buffer.data() + have, kChunk);
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
        std::size_t begin = 0;
        while (const void* found = std::memchr(buffer.data() + begin, '\n', have - begin)) {
          const auto end = static_cast<std::size_t>(static_cast<const char*>(found) - buffer.data());
          simdjson::ondemand::document doc;
          simdjson::ondemand::object object;
          if (!parser.iterate(buffer.data() + begin, end - begin, end - begin + simdjson::SIMDJSON_PADDING).get(doc) &&
              !doc.get_object().get(object)) {
            for (auto member : object) members += member.error() ? 0 : 1;
          }
          begin = end + 1;
        }
        std::memmove(buffer.data(), buffer.data() + begin, have - begin);
        have -= begin;
      }
      ::close(fd);
    }
  });
  if (members == 0) std::abort();
  return cost;
}

void cold_pass(const Corpus& corpus) {
  const auto sizes = sizes_of(corpus.dir);
  const auto state_dir = fs::temp_directory_path() / "wrenfield-bench-state";
  fs::create_directories(state_dir);
  std::vector<double> walls, cpus, wc_walls, wc_cpus, wall_ratios, cpu_ratios, library_cpus, library_ratios;
  double peak = 0;
  std::size_t blocks = 0;
  for (int round = 0; round < rounds(); ++round) {
    const auto wc = wc_lines(corpus.dir);
    const auto library = library_floor(corpus.dir);
    library_cpus.push_back(library.cpu_ms);
    library_ratios.push_back(library.cpu_ms / wc.cpu_ms);
    ClaudeCode tracker = fresh_tracker(corpus.dir, state_dir);
    const auto pass = measure([&] { tracker.tick(kCorpusEnd); });
    blocks = tracker.blocks.size();
    walls.push_back(pass.wall_ms);
    cpus.push_back(pass.cpu_ms);
    wc_walls.push_back(wc.wall_ms);
    wc_cpus.push_back(wc.cpu_ms);
    wall_ratios.push_back(pass.wall_ms / wc.wall_ms);
    cpu_ratios.push_back(pass.cpu_ms / wc.cpu_ms);
    peak = std::max(peak, pass.peak_mb);
  }
  const auto title = fmt::format("cold pass, {} ({:.0f} MB, {} files, {} blocks)", corpus.name, static_cast<double>(sizes.bytes) / 1e6,
                                 sizes.files, blocks);
  table.push_back({title + ": wall", fmt::format("{} ({})", ms(median(walls)), mb(peak)), "wc -l " + ms(median(wc_walls)),
                   fmt::format("{:.2f}x", median(wall_ratios)), "<= 1.5x wc -l; < 64 MB", median(wall_ratios) <= 1.5 && peak < 64});
  table.push_back({title + ": CPU", ms(median(cpus)), "wc -l " + ms(median(wc_cpus)), fmt::format("{:.2f}x", median(cpu_ratios)),
                   "<= 2x wc -l", median(cpu_ratios) <= 2});
  table.push_back({"  the library's least work over those lines: CPU", ms(median(library_cpus)), "wc -l " + ms(median(wc_cpus)),
                   fmt::format("{:.2f}x", median(library_ratios)), "", std::nullopt});
}

void terminal_scans(const Corpus& corpus) {
  const auto home = fs::temp_directory_path() / "wrenfield-bench-home";
  const auto empty = home / "no-transcripts";
  fs::create_directories(empty);
  const auto folders = home / "folders.json";
  std::ofstream(folders) << R"({"/home/dev/work": "project"})";
  const std::vector<std::string> environment = {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                                                "XDG_STATE_HOME=" + (home / "state").string()};
  std::vector<Cost> empty_runs, corpus_runs;
  std::vector<double> ratios;
  for (int round = 0; round < 10; ++round) {
    empty_runs.push_back(run_program({WRENFIELD_PROGRAM, "claude-code", "scan", "--projects-dir", empty.string()}, environment));
  }
  for (int round = 0; round < rounds(); ++round) {
    const auto wc = wc_lines(corpus.dir);
    corpus_runs.push_back(run_program({WRENFIELD_PROGRAM, "claude-code", "scan", "--projects-dir", corpus.dir.string(), "--folders",
                                       folders.string(), "--track-since", format_rfc3339(kTrackSince), "--now", format_rfc3339(kCorpusEnd)},
                                      environment));
    ratios.push_back(corpus_runs.back().wall_ms / wc.wall_ms);
  }
  const auto median_of = [](const std::vector<Cost>& runs, double Cost::*field) {
    std::vector<double> values;
    for (const auto& run : runs) values.push_back(run.*field);
    return median(values);
  };
  const double empty_wall = median_of(empty_runs, &Cost::wall_ms), empty_peak = median_of(empty_runs, &Cost::peak_mb);
  table.push_back({"`wrenfield claude-code scan`, empty folder",
                   fmt::format("{} wall, {} CPU ({})", ms(empty_wall), ms(median_of(empty_runs, &Cost::cpu_ms)), mb(empty_peak)), "", "",
                   "< 20 ms, < 20 MB", empty_wall < 20 && empty_peak < 20});
  const double corpus_peak = median_of(corpus_runs, &Cost::peak_mb);
  table.push_back({"`wrenfield claude-code scan`, " + corpus.name,
                   fmt::format("{} wall, {} CPU ({})", ms(median_of(corpus_runs, &Cost::wall_ms)), ms(median_of(corpus_runs, &Cost::cpu_ms)),
                               mb(corpus_peak)),
                   "", fmt::format("{:.2f}x wc -l", median(ratios)), "< 64 MB", corpus_peak < 64});
}

// Gives `path` a new modification time, as a session writing does.
void touch(const fs::path& path, int round) {
  const timespec times[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT},
                             {.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(kCorpusEnd.time_since_epoch()).count(),
                              .tv_nsec = round}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Appends `bytes` to `path`, as a session writing does.
void append(const fs::path& path, std::string_view bytes, int round) {
  std::ofstream(path, std::ios::app | std::ios::binary) << bytes;
  touch(path, round);
}

// Appends the contents of `from` to `path` through a small buffer, so that the bytes appended
// are not in this process's memory while the pass after it is measured.
void append_file(const fs::path& path, const fs::path& from, int round) {
  {
    std::ifstream in(from, std::ios::binary);
    std::ofstream(path, std::ios::app | std::ios::binary) << in.rdbuf();
  }
  touch(path, round);
}

void warm_passes(const Corpus& corpus) {
  const auto state_dir = fs::temp_directory_path() / "wrenfield-bench-state";
  fs::create_directories(state_dir);
  // As the program's passes do, these learn from the system which transcripts changed.
  auto tracker = fresh_tracker(corpus.dir, state_dir);
  tracker.watch = TranscriptWatch::open();
  std::vector<std::string> ids;
  for (const auto& block : tracker.tick(kCorpusEnd)) ids.push_back(block.id);
  // The main window acknowledges everything within a second; the next pass freezes.
  tracker.acknowledge(ids);
  const auto first = measure([&] { tracker.tick(kCorpusEnd); });
  table.push_back({"first warm pass after the acknowledgement (freezes blocks, writes the state)",
                   fmt::format("{} ({})", ms(first.wall_ms), mb(first.peak_mb)), "", "", "", std::nullopt});

  // Without the watch a pass lists and stats every transcript, as every 15th pass does anyway.
  const auto warm_row = [&](const std::string& name) {
    std::vector<double> warm, listing, differences;
    double peak = 0;
    for (int round = 0; round < 3 * rounds(); ++round) {
      const auto list = measure([&] { discover(corpus.dir, kTrackSince); });
      const auto pass = measure([&] { tracker.tick(kCorpusEnd); });
      warm.push_back(pass.wall_ms);
      listing.push_back(list.wall_ms);
      differences.push_back(pass.wall_ms - list.wall_ms);
      peak = std::max(peak, pass.peak_mb);
    }
    const double difference = median(differences);
    table.push_back({name, fmt::format("{} ({})", ms(median(warm)), mb(peak)), "list + stat " + ms(median(listing)),
                     fmt::format("{}{}", difference < 0 ? "-" : "+", ms(std::abs(difference))), "within 5 ms of list + stat",
                     difference <= 5});
  };
  warm_row("warm pass, nothing changed");
  {
    auto watch = std::move(tracker.watch);
    warm_row("warm pass, nothing changed, every transcript listed (every 15th pass)");
    tracker.watch = std::move(watch);
  }

  // The largest transcript grows, then goes back to what it was.
  const auto largest = largest_transcript(corpus.dir);
  const auto size = fs::file_size(largest);
  struct stat before{};
  ::stat(largest.c_str(), &before);
  std::string line = fmt::format(
      R"({{"parentUuid":null,"isSidechain":false,"cwd":"/home/dev/work/wrenfield","type":"assistant","message":{{"role":"assistant","content":[{{"type":"text","text":"Running the tests again."}}]}},"timestamp":"{}"}})"
      "\n",
      format_rfc3339(kCorpusEnd - std::chrono::minutes(5)));
  std::vector<double> grown;
  double peak = 0;
  for (int round = 0; round < 3 * rounds(); ++round) {
    append(largest, line + line + line, round + 1);
    const auto pass = measure([&] { tracker.tick(kCorpusEnd); });
    grown.push_back(pass.wall_ms);
    peak = std::max(peak, pass.peak_mb);
  }
  table.push_back({fmt::format("pass after the largest transcript ({:.0f} MB) grew by 3 lines", static_cast<double>(size) / 1e6),
                   fmt::format("{} ({})", ms(median(grown)), mb(peak)), "", "", "< 20 ms", median(grown) < 20});

  // 30 MB more of what the session already holds.
  std::string block;
  {
    std::ifstream in(largest, std::ios::binary);
    block.resize(std::min<std::uintmax_t>(size, 30'000'000));
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    block.resize(block.rfind('\n') + 1);
  }
  const auto piece = fs::temp_directory_path() / "wrenfield-bench-30mb.jsonl";
  std::ofstream(piece, std::ios::binary) << block;
  const auto block_size = block.size();
  std::string().swap(block);
  std::vector<double> grown_30, wc_30, ratios;
  peak = 0;
  for (int round = 0; round < rounds(); ++round) {
    const auto wc = run_program({"wc", "-l", piece.string()});
    append_file(largest, piece, 1000 + round);
    const auto pass = measure([&] { tracker.tick(kCorpusEnd); });
    grown_30.push_back(pass.wall_ms);
    wc_30.push_back(wc.wall_ms);
    ratios.push_back(pass.wall_ms / wc.wall_ms);
    peak = std::max(peak, pass.peak_mb);
  }
  table.push_back({fmt::format("pass after it grew by {:.0f} MB", static_cast<double>(block_size) / 1e6),
                   fmt::format("{} ({})", ms(median(grown_30)), mb(peak)), "wc -l of those bytes " + ms(median(wc_30)),
                   fmt::format("{:.2f}x", median(ratios)), "< 20 ms", median(grown_30) < 20});
  fs::remove(piece);
  fs::resize_file(largest, size);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ::utimensat(AT_FDCWD, largest.c_str(), times, 0);
}

}  // namespace
}  // namespace wrenfield::claude_code

int main() {
  using namespace wrenfield::claude_code;
  const char* dir = std::getenv("WRENFIELD_CORPUS_DIR");
  const fs::path root = dir != nullptr ? fs::path(dir) : fs::path(WRENFIELD_CORPUS_DIR);
  const char* size_text = std::getenv("BENCH_CORPUS_MB");
  const int size_mb = size_text != nullptr ? std::max(64, std::atoi(size_text)) : 1024;
  const Corpus bench{"benchmark corpus", root / "bench", fmt::format("--size-mb {} --seed 7", size_mb)};
  const Corpus many{"corpus without a large session", root / "many-sessions",
                    fmt::format("--size-mb {} --files {} --big-mb 0 --seed 23", size_mb, 2306 * size_mb / 1024)};
  ensure(bench);
  ensure(many);
  const auto load_before = load_average();
  if (runs("cold")) {
    cold_pass(bench);
    cold_pass(many);
  }
  if (runs("scan")) terminal_scans(bench);
  if (runs("warm")) warm_passes(bench);
  fmt::print("Claude Code tracker, medians of {} rounds (load average {} before, {} after; 2 cores shared)\n", rounds(), load_before,
             load_average());
  print_table();
  return 0;
}
