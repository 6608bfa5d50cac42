/*
 * Runs one tracker pass, or prints the saved tracker status, from a terminal. run_cli picks the
 * command; scan lays its options over the saved settings, ticks a freshly loaded tracker once and
 * prints the pending blocks, while status prints what was loaded without a pass. JSON goes to
 * standard output and complaints to standard error, so the output can be piped. Failures travel as
 * Result values up to the command, which turns them into an exit status.
 */
#include "claude_code/cli.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "claude_code/repo.h"
#include "claude_code/status.h"
#include "claude_code/tracker.h"
#include "claude_code/transcript_reader.h"
#include "config.h"

namespace wrenfield::claude_code {
namespace {

// An unset member leaves the saved setting or the default in force, which keeps "not given"
// distinct from a given value such as a merge gap of 0.
struct ScanOptions {
  std::optional<std::string> projects_dir;
  std::optional<std::string> folders_file;
  std::optional<Instant> track_since;
  std::optional<Instant> now;
  std::optional<std::uint32_t> merge_gap_min;
  std::optional<std::string> state_file;
  std::vector<std::string> ack;
};

// Empty pieces are dropped: "a,,b," gives a and b. Without a comma the first min turns npos into
// the text's length, and the second keeps remove_prefix within the text.
std::vector<std::string> split_ids(std::string_view text) {
  std::vector<std::string> ids;
  while (!text.empty()) {
    const auto comma = std::min(text.find(','), text.size());
    if (comma > 0) ids.emplace_back(text.substr(0, comma));
    text.remove_prefix(std::min(comma + 1, text.size()));
  }
  return ids;
}

Result<Instant> instant_option(std::string_view name, const std::string& value) {
  const auto at = parse_rfc3339(value);
  if (!at) return fail("{} needs an RFC 3339 date-time such as 2025-01-02T03:04:05Z, not \"{}\"", name, value);
  return *at;
}

// Takes both "--name value" and "--name=value". A repeated option overrides the earlier one; a
// second --ack replaces the list instead of adding to it.
Result<ScanOptions> parse_scan(const std::vector<std::string>& args) {
  ScanOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    // Splits at the first equals sign, so the value may hold more of them: "--state=a=b" gives
    // "a=b".
    if (const auto equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    static const std::vector<std::string> known = {"--projects-dir", "--folders", "--track-since", "--now",
                                                   "--merge-gap-min", "--state", "--ack"};
    // Checked before a value is fetched, so a mistyped last option is reported as unknown and not
    // as lacking a value.
    if (std::find(known.begin(), known.end(), name) == known.end()) return fail("unknown option {}", name);
    if (!value) {
      if (i + 1 >= args.size()) return fail("{} needs a value", name);
      // The next argument is taken as it stands, even if it begins with dashes; advancing `i`
      // keeps the loop from reading it as an option.
      value = args[++i];
    }
    if (name == "--projects-dir") {
      options.projects_dir = *value;
    } else if (name == "--folders") {
      options.folders_file = *value;
    } else if (name == "--track-since") {
      options.track_since = TRY(instant_option(name, *value));
    } else if (name == "--now") {
      options.now = TRY(instant_option(name, *value));
    } else if (name == "--merge-gap-min") {
      std::uint32_t minutes = 0;
      const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), minutes);
      // from_chars stops at the first character that is no digit, so "5m" parses as 5 and only the
      // end check rejects it. A number beyond 32 bits comes back as an error.
      if (error != std::errc() || end != value->data() + value->size()) {
        return fail("--merge-gap-min needs a whole number of minutes, not \"{}\"", *value);
      }
      options.merge_gap_min = minutes;
    } else if (name == "--state") {
      options.state_file = *value;
    } else {
      // The check against `known` leaves only --ack for this branch. A name added to that list
      // needs a branch of its own above.
      options.ack = split_ids(*value);
    }
  }
  return options;
}

Result<std::map<std::string, std::string>> read_folders(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return fail("couldn't read {}", path);
  std::ostringstream text;
  text << file.rdbuf();
  auto json = parse_json(text.str());
  if (!json) return fail("{} is not JSON: {}", path, json.error().message);
  if (!json->is_object()) return fail("{} must hold one object mapping folder paths to project ids", path);
  std::map<std::string, std::string> folders;
  for (const auto& [folder, project] : json->items()) {
    if (!project.is_string()) return fail("{}: the project id of \"{}\" must be a string", path, folder);
    // folder_map normalizes its keys with the same call, so folders from a file and from the main
    // window take the same form. Of two keys that normalize alike, the one visited later wins.
    folders[repo::normalize_folder(folder)] = project.get<std::string>();
  }
  return folders;
}

// Returns the exit status, so a caller can report and leave in one statement. An empty command
// stands for a call that named none.
int bad_options(std::string_view command, const Error& error) {
  const auto prefix = command.empty() ? std::string("wrenfield claude-code") : fmt::format("wrenfield claude-code {}", command);
  std::fputs(fmt::format("{}: {} (see --help)\n", prefix, error.message).c_str(), stderr);
  return 2;
}

int print(const Json& json) {
  // Invalid UTF-8 is written as the replacement character, where the default handler would throw.
  // An indent of -1 keeps the JSON on one line.
  std::puts(json.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
  std::fflush(stdout);
  return 0;
}

// The program's own folders, with what an earlier version left in the data folder moved first.
Result<AppFolders> program_folders() {
  auto found = app_folders();
  if (!found) return std::unexpected(found.error().context("couldn't find the program's folders"));
  move_earlier_files(*found);
  return found;
}

// Lines too long to read are left out of the blocks; the scan says where on standard error.
void report_long_lines(const ClaudeCode& tracker) {
  for (const auto& [path, file] : tracker.files) {
    const auto skipped = file.read.long_lines();
    if (skipped == 0) continue;
    std::fputs(fmt::format("wrenfield claude-code scan: skipped {} {} longer than {} MB in {}\n", skipped,
                           skipped == 1 ? "line" : "lines", kDefaultLineLimit >> 20, path)
                   .c_str(),
               stderr);
  }
}

// Options and the folders file are checked first, so a bad one ends with 2 before program_folders
// moves any earlier files.
int scan(const std::vector<std::string>& args) {
  auto options = parse_scan(args);
  if (!options) return bad_options("scan", options.error());
  std::optional<std::map<std::string, std::string>> folders;
  if (options->folders_file) {
    auto read = read_folders(*options->folders_file);
    if (!read) return bad_options("scan", read.error());
    folders = std::move(*read);
  }
  const auto dirs = program_folders();
  if (!dirs) {
    std::fputs(fmt::format("wrenfield claude-code scan: {}\n", dirs.error().message).c_str(), stderr);
    return 1;
  }

  auto settings = load_config(dirs->settings).claude_code;
  settings.enabled = true;
  // The given folders replace the saved ones as a whole; the two maps are not merged.
  if (folders) settings.folders = std::move(*folders);
  if (options->track_since) settings.track_since = options->track_since;
  if (options->merge_gap_min) settings.merge_gap_min = *options->merge_gap_min;
  auto tracker = ClaudeCode::load(dirs->settings, dirs->state, settings, TrackerEnvironment::from_process());
  if (options->projects_dir) tracker.projects_dir = *options->projects_dir;
  // The state file has to be switched and read before the tick, so that the pass starts from its
  // contents.
  if (options->state_file) {
    tracker.state_file = *options->state_file;
    tracker.read_state_file();
  } else {
    tracker.read_only = true;
  }

  // One moment serves both as the time of the pass and as the limit for counted work, so --now
  // shifts the two together.
  const Instant moment = options->now.value_or(now());
  tracker.counted_until = moment;
  const auto pending = tracker.tick(moment);
  // Comes after the tick so that it can name blocks this pass found. The list printed below is the
  // one the tick returned before the acknowledgement.
  if (!options->ack.empty()) tracker.acknowledge(options->ack);
  report_long_lines(tracker);
  return print(activity_json(pending));
}

int status(const std::vector<std::string>& args) {
  if (!args.empty()) return bad_options("status", Error(fmt::format("unknown option {}", args.front())));
  const auto dirs = program_folders();
  if (!dirs) {
    std::fputs(fmt::format("wrenfield claude-code status: {}\n", dirs.error().message).c_str(), stderr);
    return 1;
  }
  const auto tracker =
      ClaudeCode::load(dirs->settings, dirs->state, load_config(dirs->settings).claude_code, TrackerEnvironment::from_process());
  return print(to_json(status_of(tracker, now())));
}

}  // namespace

// Option names here are typed by hand and have to be kept in step with `known` in parse_scan.
std::string cli_usage() {
  return "usage: wrenfield claude-code scan [OPTIONS]   one tracker pass as if tracking were on: prints the\n"
         "                                              blocks the main window would be sent\n"
         "         --projects-dir DIR     the transcripts (default $CLAUDE_CONFIG_DIR/projects, else\n"
         "                                ~/.claude/projects)\n"
         "         --folders FILE         a JSON object from folder path to project id (default: the saved folders)\n"
         "         --track-since RFC3339  count no work before this moment (default: the saved tracking start)\n"
         "         --now RFC3339          the moment of the pass (default: now); only the 30 days before it count\n"
         "         --merge-gap-min N      join work closer than N minutes into one block (default: the saved gap)\n"
         "         --state FILE           read this state file before the pass and write it after\n"
         "         --ack ID[,ID...]       acknowledge these blocks after the pass (with --state)\n"
         "       wrenfield claude-code status         the saved tracker state, as the add-on panel shows it\n";
}

int run_cli(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  if (args.empty()) return bad_options("", Error("missing command: scan or status"));
  const auto command = args.front();
  args.erase(args.begin());
  // --help wins anywhere after the command, even where an option expects a value: "scan --state
  // --help" prints the usage. The short -h counts only in place of the command.
  if (command == "--help" || command == "-h" || std::find(args.begin(), args.end(), "--help") != args.end()) {
    std::fputs(cli_usage().c_str(), stdout);
    return 0;
  }
  if (command == "scan") return scan(args);
  if (command == "status") return status(args);
  return bad_options(command, Error(fmt::format("unknown command {}", command)));
}

}  // namespace wrenfield::claude_code
