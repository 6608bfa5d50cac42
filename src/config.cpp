/*
 * Reads settings.json, repairs it when it is broken, rewrites it, and resolves the configuration
 * in force. read_settings checks the file and passes its text to parse_saved, which keeps the
 * members that read and remembers the first problem. load_config then puts the environment over
 * the file and the file over the defaults. prepare_settings and rewrite_settings both write under
 * one mutex, and both move a broken file aside before replacing it. Plain reads take no lock.
 */
#include "config.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "core/atomic_file.h"
#include "core/json.h"
#include "core/report.h"
#include "core/url.h"
#include "core/utf8.h"

namespace wrenfield {
namespace fs = std::filesystem;
namespace {

constexpr std::uintmax_t kMaxSettingsBytes = 1'000'000;

// Parse events that reveal a known member given twice (the last one is kept, and the file counts
// as broken). Tracks each open object's key set; only the top level and "claudeCode" are strict.
class DuplicateCheck {
 public:
  bool operator()(int /*depth*/, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        // The last key read is the one this object belongs to, so the object after "claudeCode"
        // gets a frame opened by that name. The root comes before any key, so its frame has an
        // empty name.
        stack_.push_back({last_key_, {}});
        break;
      case Json::parse_event_t::object_end:
        if (!stack_.empty()) stack_.pop_back();
        break;
      case Json::parse_event_t::key: {
        last_key_ = parsed.get<std::string>();
        // Keys occur only inside an object, so object_start has already pushed a frame.
        auto& frame = stack_.back();
        const bool top = stack_.size() == 1 && is_one_of(last_key_, {"serverUrl", "appUrl", "menuBar", "claudeCode",
                                                                     "trayClockInIcon", "idleThresholdMin", "reminders"});
        const bool tracker = stack_.size() == 2 && frame.opened_by == "claudeCode" &&
                             is_one_of(last_key_, {"enabled", "mergeGapMin", "trackSince", "folders"});
        // Only known names reach the insert, so a repeated unknown key is ignored. With "menuBar"
        // given twice, the second insert fails and sets the flag.
        if ((top || tracker) && !frame.keys.insert(last_key_).second) duplicate = true;
        break;
      }
      default:
        break;
    }
    // Returning true keeps the value in the parsed document; this callback only watches.
    return true;
  }
  bool duplicate = false;

 private:
  static bool is_one_of(const std::string& key, std::initializer_list<std::string_view> names) {
    for (auto name : names) {
      if (key == name) return true;
    }
    return false;
  }
  struct Frame {
    std::string opened_by;
    std::set<std::string> keys;
  };
  std::vector<Frame> stack_;
  std::string last_key_;
};

// Reads members one by one: a member that does not read is left at its default and noted, and
// the others are kept.
class MemberReader {
 public:
  explicit MemberReader(std::optional<std::string>& problem) : problem_(problem) {}

  // Only the first problem is kept, so the order in which members are read decides which one is
  // reported.
  void note(std::string text) {
    if (!problem_) problem_ = std::move(text);
  }

  // The member's value when it is present, not null and of type T; nothing otherwise, with the
  // problem noted when it is there but of another type.
  template <typename T>
  std::optional<T> read(const Json& object, const char* key, std::string_view name, std::string_view expected) {
    const auto it = object.find(key);
    // A null member counts as absent, and neither is a problem.
    if (it == object.end() || it->is_null()) return std::nullopt;
    auto value = json_detail::as<T>(*it);
    if (!value) note(fmt::format("`{}` is not {}", name, expected));
    return value;
  }

 private:
  std::optional<std::string>& problem_;
};

// Gives nothing only when the value is not an object. Otherwise it returns settings even if some
// members failed, with defaults in their place.
std::optional<ClaudeCodeSettings> parse_claude_code(const Json& object, MemberReader& reader) {
  if (!object.is_object()) {
    reader.note("`claudeCode` is not an object");
    return std::nullopt;
  }
  ClaudeCodeSettings settings;
  if (auto enabled = reader.read<bool>(object, "enabled", "claudeCode.enabled", "true or false")) settings.enabled = *enabled;
  if (auto gap = reader.read<std::uint32_t>(object, "mergeGapMin", "claudeCode.mergeGapMin",
                                            "a whole number of minutes from 0 to 4294967295")) {
    settings.merge_gap_min = *gap;
  }
  if (auto text = reader.read<std::string>(object, "trackSince", "claudeCode.trackSince", "a date and time")) {
    settings.track_since = parse_rfc3339(*text);
    // The text read as a string but not as a date, so track_since stays empty and the problem is
    // noted here.
    if (!settings.track_since) reader.note("`claudeCode.trackSince` is not a date and time");
  }
  if (auto it = object.find("folders"); it != object.end() && !it->is_null()) {
    if (!it->is_object()) {
      reader.note("`claudeCode.folders` is not an object");
    } else {
      // Folders are judged one by one: an entry whose project is not a string is dropped and the
      // rest are kept.
      for (const auto& [path, project] : it->items()) {
        if (project.is_string()) {
          settings.folders[path] = project.get<std::string>();
        } else {
          reader.note(fmt::format("the project of the folder \"{}\" is not a text", path));
        }
      }
    }
  }
  return settings;
}

Json claude_code_json(const ClaudeCodeSettings& settings) {
  Json object = Json::object();
  object["enabled"] = settings.enabled;
  object["mergeGapMin"] = settings.merge_gap_min;
  // trackSince is left out when unset, while the other members are written even when they equal
  // their defaults.
  if (settings.track_since) object["trackSince"] = format_rfc3339(*settings.track_since);
  Json folders = Json::object();
  for (const auto& [path, project] : settings.folders) folders[path] = project;
  object["folders"] = std::move(folders);
  return object;
}

// "HH:MM", 00:00 to 23:59, as minutes after midnight.
std::optional<int> parse_clock(std::string_view text) {
  // The length is checked first, so the fixed positions read below exist. "9:30" has four
  // characters and is refused.
  if (text.size() != 5 || text[2] != ':') return std::nullopt;
  const auto digit = [&](std::size_t at) { return text[at] >= '0' && text[at] <= '9' ? text[at] - '0' : -1; };
  const int h1 = digit(0), h2 = digit(1), m1 = digit(3), m2 = digit(4);
  if (h1 < 0 || h2 < 0 || m1 < 0 || m2 < 0) return std::nullopt;
  const int hours = h1 * 10 + h2, minutes = m1 * 10 + m2;
  if (hours > 23 || minutes > 59) return std::nullopt;
  // "09:30" gives 9 * 60 + 30 = 570, and "23:59" gives the largest value, 1439.
  return hours * 60 + minutes;
}

// The reverse of parse_clock: 570 splits into 9 and 30 and is padded to "09:30".
std::string clock_text(int minutes) { return fmt::format("{:02}:{:02}", minutes / 60, minutes % 60); }

// An environment variable counts only when set, valid UTF-8 and not empty.
std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  // An empty or badly encoded variable is treated as unset, so the file or the default still
  // applies.
  if (value == nullptr || *value == '\0' || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

// Held by prepare_settings and rewrite_settings for their whole run. It is not recursive, so code
// running under it must not call either of them.
std::mutex& rewrite_mutex() {
  static std::mutex mutex;
  return mutex;
}

// "20250304T091500Z": a moment that sorts by time and reads in a file name on any system.
std::string file_stamp(Instant instant) {
  // Fractions of a second are dropped, so two files set aside within the same second get the same
  // stamp. move_aside tells them apart with a number.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(instant);
  const auto day = std::chrono::floor<std::chrono::days>(seconds);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{seconds - day};
  return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}Z", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()), time.hours().count(), time.minutes().count(),
                     time.seconds().count());
}

// Keeps the person's broken file under a name no other file has.
Result<fs::path> move_aside(const fs::path& file) {
  const std::string base = fmt::format("{}.broken-{}", file.filename().string(), file_stamp(now()));
  std::error_code error;
  // The first try uses the plain name and later ones add "-2" up to "-99".
  for (int attempt = 1; attempt < 100; ++attempt) {
    const fs::path aside = file.parent_path() / (attempt == 1 ? base : fmt::format("{}-{}", base, attempt));
    // The check is needed because a rename can silently replace an existing file, which here would
    // be an earlier broken copy.
    if (fs::exists(aside, error)) continue;
    fs::rename(file, aside, error);
    if (error) return fail(ErrorKind::storage, "couldn't move {} aside: {}", file.string(), error.message());
    return aside;
  }
  return fail(ErrorKind::storage, "couldn't move {} aside: too many broken copies beside it", file.string());
}

// With the rewrite lock held.
Result<std::optional<SetAside>> set_aside_if_broken(const fs::path& dir) {
  const SettingsRead read = read_settings(dir);
  // A sound or missing file has no problem, so nothing is moved or written.
  if (!read.problem) return std::optional<SetAside>{};
  const fs::path file = dir / kSettingsFileName;
  auto aside = move_aside(file);
  // Stops before the write below, which would otherwise replace the only copy of the broken file.
  if (!aside) return std::unexpected(aside.error());
  report("couldn't read settings.json", fmt::format("{}; kept it as {} and went on with the settings that read correctly",
                                                    *read.problem, aside->string()));
  // Writes just the members that were read; if there were none, the new file is an empty object.
  // Should the write fail, the old content is still under its aside name.
  if (auto written = replace_file(file, serialize_saved(read.saved)); !written) return std::unexpected(written.error());
  return SetAside{*read.problem, *aside};
}

std::optional<std::uint32_t> parse_idle_threshold(const Json& root, MemberReader& reader) {
  const auto expected = fmt::format("a whole number of minutes from 0 to {}", kMaxIdleThresholdMin);
  auto minutes = reader.read<std::uint32_t>(root, "idleThresholdMin", "idleThresholdMin", expected);
  // A number above the limit is dropped, not cut down to it, so the default applies. Zero is
  // accepted.
  if (minutes && *minutes > kMaxIdleThresholdMin) {
    reader.note(fmt::format("`idleThresholdMin` is not {}", expected));
    return std::nullopt;
  }
  return minutes;
}

// settings.json's reminders, read as `parse_reminders` reads a page's but forgivingly: each member
// that reads is kept and the others keep their defaults; working hours that would end before they
// start fall back to the default hours whole.
std::optional<ReminderSettings> read_reminders(const Json& object, MemberReader& reader) {
  if (!object.is_object()) {
    reader.note("`reminders` is not an object");
    return std::nullopt;
  }
  ReminderSettings settings;
  if (auto enabled = reader.read<bool>(object, "enabled", "reminders.enabled", "true or false")) settings.enabled = *enabled;
  const auto after_expected = fmt::format("a whole number of minutes from 1 to {}", kMaxReminderAfterMin);
  if (auto after = reader.read<std::uint32_t>(object, "afterMin", "reminders.afterMin", after_expected)) {
    // Zero or a value over the limit keeps the default delay and is noted as a problem.
    if (*after >= 1 && *after <= kMaxReminderAfterMin) {
      settings.after_min = *after;
    } else {
      reader.note(fmt::format("`reminders.afterMin` is not {}", after_expected));
    }
  }
  if (auto it = object.find("days"); it != object.end() && !it->is_null()) {
    // The list is built apart from the settings, so one bad entry rejects it whole and the default
    // days stay.
    std::array<bool, 7> days{};
    bool sound = it->is_array();
    // A value that is not an array loops over an empty one and goes straight to the note below. An
    // empty array in the file is accepted and means no day at all.
    for (const auto& day : sound ? *it : Json::array()) {
      const auto number = json_detail::as<int>(day);
      if (!number || *number < 1 || *number > 7) {
        sound = false;
        break;
      }
      // Weekdays count from 1 and the array from 0: [1, 3] sets positions 0 and 2. A day listed
      // twice changes nothing.
      days[static_cast<std::size_t>(*number - 1)] = true;
    }
    if (sound) {
      settings.days = days;
    } else {
      reader.note("`reminders.days` is not a list of weekdays from 1 (Monday) to 7 (Sunday)");
    }
  }
  const auto clock = [&](const char* key, std::string_view name) -> std::optional<int> {
    auto text = reader.read<std::string>(object, key, name, "a time of day as HH:MM");
    if (!text) return std::nullopt;
    auto minutes = parse_clock(*text);
    if (!minutes) reader.note(fmt::format("`{}` is not a time of day as HH:MM", name));
    return minutes;
  };
  // A missing or unreadable time takes its default before the two are compared, so a file that
  // gives only one of them is checked against the other's default.
  const int from = clock("from", "reminders.from").value_or(settings.from_min);
  const int to = clock("to", "reminders.to").value_or(settings.to_min);
  // Equal times are refused too. With "to" at "00:00" the end is 0, no start comes before it, and
  // both defaults are kept.
  if (from < to) {
    settings.from_min = from;
    settings.to_min = to;
  } else {
    reader.note("the reminders' working hours end before they start");
  }
  return settings;
}

}  // namespace

// Unlike read_reminders, this needs every member and returns at the first one that is missing or
// wrong, so a caller never gets a partly filled result.
Result<ReminderSettings> parse_reminders(const Json& object) {
  ReminderSettings settings;
  settings.enabled = TRY(read_field<bool>(object, "enabled"));
  settings.after_min = TRY(read_field<std::uint32_t>(object, "afterMin"));
  if (settings.after_min < 1 || settings.after_min > kMaxReminderAfterMin) {
    return fail(ErrorKind::invalid_input, "`afterMin` must be 1 to {} minutes", kMaxReminderAfterMin);
  }
  const auto days = object.find("days");
  if (days == object.end() || !days->is_array()) return fail(ErrorKind::invalid_input, "`days` must be a list of weekdays");
  // Clears the default days so that only the listed ones are on; an empty list turns every day
  // off.
  settings.days.fill(false);
  for (const auto& day : *days) {
    const auto number = json_detail::as<int>(day);
    if (!number || *number < 1 || *number > 7) return fail(ErrorKind::invalid_input, "`days` holds 1 (Monday) to 7 (Sunday)");
    settings.days[static_cast<std::size_t>(*number - 1)] = true;
  }
  const auto from = parse_clock(TRY(read_field<std::string>(object, "from")));
  const auto to = parse_clock(TRY(read_field<std::string>(object, "to")));
  if (!from || !to) return fail(ErrorKind::invalid_input, "`from` and `to` are times of day as HH:MM");
  // The hours must lie within one day: "22:00" to "06:00" is 1320 to 360 and is refused.
  if (*from >= *to) return fail(ErrorKind::invalid_input, "The working hours must end after they start.");
  settings.from_min = *from;
  settings.to_min = *to;
  return settings;
}

Json reminders_json(const ReminderSettings& settings) {
  Json days = Json::array();
  for (std::size_t day = 0; day < settings.days.size(); ++day) {
    // Position 0 is written as 1, so days set at positions 0 and 2 become [1, 3], the form
    // parse_reminders accepts.
    if (settings.days[day]) days.push_back(day + 1);
  }
  Json object = Json::object();
  object["enabled"] = settings.enabled;
  object["afterMin"] = settings.after_min;
  object["days"] = std::move(days);
  object["from"] = clock_text(settings.from_min);
  object["to"] = clock_text(settings.to_min);
  return object;
}

SettingsRead parse_saved(std::string_view text) {
  SettingsRead read;
  // The depth is measured on the raw text, before the parser builds anything from it.
  if (!nesting_within(text)) {
    read.problem = fmt::format("the file nests deeper than {} levels", kMaxJsonDepth);
    return read;
  }
  DuplicateCheck check;
  Json root;
  try {
    // The parser takes its callback by value; std::ref makes it work on this object, so the
    // duplicate flag can be read afterwards.
    root = Json::parse(text, std::ref(check));
  } catch (const Json::exception&) {
    read.problem = "the file is not JSON";
    return read;
  }
  if (!root.is_object()) {
    read.problem = "the file is not one JSON object";
    return read;
  }
  // The reader writes into read.problem by reference, so what it notes is returned along with the
  // members.
  MemberReader reader(read.problem);
  // Noted before any member is read, so a repeated setting is the problem reported even if a
  // member is wrong as well.
  if (check.duplicate) reader.note("the file gives a setting twice");
  SavedConfig& saved = read.saved;
  saved.server_url = reader.read<std::string>(root, "serverUrl", "serverUrl", "a text");
  saved.app_url = reader.read<std::string>(root, "appUrl", "appUrl", "a text");
  saved.menu_bar = reader.read<bool>(root, "menuBar", "menuBar", "true or false");
  saved.tray_clock_in_icon = reader.read<bool>(root, "trayClockInIcon", "trayClockInIcon", "true or false");
  if (auto it = root.find("claudeCode"); it != root.end() && !it->is_null()) saved.claude_code = parse_claude_code(*it, reader);
  saved.idle_threshold_min = parse_idle_threshold(root, reader);
  if (auto it = root.find("reminders"); it != root.end() && !it->is_null()) saved.reminders = read_reminders(*it, reader);
  return read;
}

SettingsRead read_settings(const fs::path& dir) {
  const fs::path path = dir / kSettingsFileName;
  std::error_code error;
  const auto size = fs::file_size(path, error);
  if (error) {
    // Only a missing file counts as sound. Other errors are problems, and these make
    // set_aside_if_broken act.
    if (error == std::errc::no_such_file_or_directory) return {};
    return {{}, fmt::format("the file can't be read: {}", error.message())};
  }
  // The size is checked before reading, so an oversized file is never loaded. One of exactly
  // 1,000,000 bytes still passes.
  if (size > kMaxSettingsBytes) return {{}, "the file is larger than 1 MB"};
  std::ifstream file(path, std::ios::binary);
  if (!file) return {{}, fmt::format("the file can't be read: {}", std::strerror(errno))};
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return {{}, "the file can't be read"};
  // An empty file is not valid JSON, so it counts as broken, unlike a missing one.
  return parse_saved(text.str());
}

SavedConfig read_saved(const fs::path& dir) { return read_settings(dir).saved; }

std::string SetAside::notice() const {
  return fmt::format("Some settings couldn't be read ({}); the old file is {}.", problem, kept_as.filename().string());
}

Result<std::optional<SetAside>> prepare_settings(const fs::path& dir) {
  std::lock_guard lock(rewrite_mutex());
  // Done under the lock, so no rewrite in this process can be halfway through when leftovers are
  // removed.
  remove_interrupted_writes(dir / kSettingsFileName);
  return set_aside_if_broken(dir);
}

// Unset members are left out so that their defaults keep applying. The text is built from the
// struct alone, so members the struct doesn't have are not carried over.
std::string serialize_saved(const SavedConfig& saved) {
  Json root = Json::object();
  if (saved.server_url) root["serverUrl"] = *saved.server_url;
  if (saved.app_url) root["appUrl"] = *saved.app_url;
  if (saved.menu_bar) root["menuBar"] = *saved.menu_bar;
  if (saved.claude_code) root["claudeCode"] = claude_code_json(*saved.claude_code);
  if (saved.idle_threshold_min) root["idleThresholdMin"] = *saved.idle_threshold_min;
  if (saved.reminders) root["reminders"] = reminders_json(*saved.reminders);
  if (saved.tray_clock_in_icon) root["trayClockInIcon"] = *saved.tray_clock_in_icon;
  // Text outside ASCII is written as it is, and invalid UTF-8 is replaced instead of making dump
  // throw.
  return root.dump(2, ' ', false, Json::error_handler_t::replace);
}

DesktopConfig load_config(const fs::path& dir) {
  const SavedConfig saved = read_saved(dir);
  DesktopConfig config;
  // The environment wins over the file and the file over the default; the file's value is looked
  // at only when the variable gave nothing.
  config.server_url = environment("WRENFIELD_PB_URL").or_else([&] { return saved.server_url; }).value_or(std::string(kDefaultServerUrl));
  config.app_url = environment("WRENFIELD_APP_URL").or_else([&] { return saved.app_url; }).value_or(std::string(kDefaultAppUrl));
  config.claude_code = saved.claude_code.value_or(ClaudeCodeSettings{});
  config.menu_bar = saved.menu_bar.value_or(true);
  config.idle_threshold_min = saved.idle_threshold_min.value_or(kDefaultIdleThresholdMin);
  config.reminders = saved.reminders.value_or(ReminderSettings{});
  // Stays optional, since an unset value has a meaning of its own and is not replaced by a default
  // here.
  config.tray_clock_in_icon = saved.tray_clock_in_icon;
  // Trimming comes after the choice, so it covers addresses from the environment, the file and the
  // defaults alike.
  config.server_url = trim_trailing_slashes(config.server_url);
  config.app_url = trim_trailing_slashes(config.app_url);
  return config;
}

std::string trim_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return std::string(text);
}

Result<std::string> normalize_server_url(std::string_view text) {
  // Whitespace goes first; otherwise a space after the last slash would keep that slash from being
  // trimmed.
  const std::string trimmed = trim_trailing_slashes(trim_unicode_whitespace(text));
  const auto url = parse_url(trimmed);
  if (!url || (url->scheme != "http" && url->scheme != "https") || url->host.empty()) {
    return fail(ErrorKind::invalid_input, "Enter a full http:// or https:// URL.");
  }
  return trimmed;
}

// The whole read, change and write runs under the lock, so a second caller starts from the first
// one's result and neither change is lost.
Result<DesktopConfig> rewrite_settings(const fs::path& dir, const std::function<void(SavedConfig&)>& change) {
  std::lock_guard lock(rewrite_mutex());
  // The folder has to exist before the file can be written, as on a first start.
  TRY(create_private_dir(dir));
  // A file broken since start-up (edited by hand meanwhile) is kept aside before it is replaced.
  TRY(set_aside_if_broken(dir));
  // Read after the repair, so the change is applied to the members that were kept.
  SavedConfig saved = read_saved(dir);
  // Runs with the lock held, so the callback must not rewrite the settings itself.
  change(saved);
  TRY(replace_file(dir / kSettingsFileName, serialize_saved(saved)));
  // The environment is applied again, so a setting just saved may differ from the one in force.
  return load_config(dir);
}

}  // namespace wrenfield
