#include "config.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "core/atomic_file.h"
#include "core/json.h"
#include "core/url.h"
#include "core/utf8.h"

namespace wrenfield {
namespace fs = std::filesystem;
namespace {

// Parse events that reveal a known member given twice, which the whole-file rule rejects.
// Tracks each open object's key set; only the top level and "claudeCode" are strict.
class DuplicateCheck {
 public:
  bool operator()(int /*depth*/, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        stack_.push_back({last_key_, {}});
        break;
      case Json::parse_event_t::object_end:
        if (!stack_.empty()) stack_.pop_back();
        break;
      case Json::parse_event_t::key: {
        last_key_ = parsed.get<std::string>();
        auto& frame = stack_.back();
        const bool top = stack_.size() == 1 && is_one_of(last_key_, {"serverUrl", "appUrl", "menuBar", "claudeCode"});
        const bool tracker = stack_.size() == 2 && frame.opened_by == "claudeCode" &&
                             is_one_of(last_key_, {"enabled", "mergeGapMin", "trackSince", "folders"});
        if ((top || tracker) && !frame.keys.insert(last_key_).second) duplicate = true;
        break;
      }
      default:
        break;
    }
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

std::optional<ClaudeCodeSettings> parse_claude_code(const Json& object) {
  if (!object.is_object()) return std::nullopt;
  ClaudeCodeSettings settings;
  if (auto it = object.find("enabled"); it != object.end()) {
    if (!it->is_boolean()) return std::nullopt;
    settings.enabled = it->get<bool>();
  }
  if (auto it = object.find("mergeGapMin"); it != object.end()) {
    auto gap = json_detail::as<std::uint32_t>(*it);
    if (!gap) return std::nullopt;
    settings.merge_gap_min = *gap;
  }
  if (auto it = object.find("trackSince"); it != object.end() && !it->is_null()) {
    if (!it->is_string()) return std::nullopt;
    auto since = parse_rfc3339(it->get<std::string>());
    if (!since) return std::nullopt;
    settings.track_since = since;
  }
  if (auto it = object.find("folders"); it != object.end()) {
    if (!it->is_object()) return std::nullopt;
    for (const auto& [path, project] : it->items()) {
      if (!project.is_string()) return std::nullopt;
      settings.folders[path] = project.get<std::string>();
    }
  }
  return settings;
}

Json claude_code_json(const ClaudeCodeSettings& settings) {
  Json object = Json::object();
  object["enabled"] = settings.enabled;
  object["mergeGapMin"] = settings.merge_gap_min;
  if (settings.track_since) object["trackSince"] = format_rfc3339(*settings.track_since);
  Json folders = Json::object();
  for (const auto& [path, project] : settings.folders) folders[path] = project;
  object["folders"] = std::move(folders);
  return object;
}

// An environment variable counts only when set, valid UTF-8 and not empty.
std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0' || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

std::mutex& rewrite_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::optional<SavedConfig> parse_saved(std::string_view text) {
  DuplicateCheck check;
  Json root;
  try {
    root = Json::parse(text, std::ref(check));
  } catch (const Json::exception&) {
    return std::nullopt;
  }
  if (check.duplicate || !root.is_object()) return std::nullopt;

  SavedConfig saved;
  auto read_text = [&](const char* key, std::optional<std::string>& out) {
    auto it = root.find(key);
    if (it == root.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  if (!read_text("serverUrl", saved.server_url) || !read_text("appUrl", saved.app_url)) return std::nullopt;
  if (auto it = root.find("menuBar"); it != root.end() && !it->is_null()) {
    if (!it->is_boolean()) return std::nullopt;
    saved.menu_bar = it->get<bool>();
  }
  if (auto it = root.find("claudeCode"); it != root.end() && !it->is_null()) {
    saved.claude_code = parse_claude_code(*it);
    if (!saved.claude_code) return std::nullopt;
  }
  return saved;
}

SavedConfig read_saved(const fs::path& dir) {
  std::ifstream file(dir / kSettingsFileName, std::ios::binary);
  if (!file) return {};
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) return {};
  return parse_saved(text.str()).value_or(SavedConfig{});
}

std::string serialize_saved(const SavedConfig& saved) {
  Json root = Json::object();
  if (saved.server_url) root["serverUrl"] = *saved.server_url;
  if (saved.app_url) root["appUrl"] = *saved.app_url;
  if (saved.menu_bar) root["menuBar"] = *saved.menu_bar;
  if (saved.claude_code) root["claudeCode"] = claude_code_json(*saved.claude_code);
  return root.dump(2, ' ', false, Json::error_handler_t::replace);
}

DesktopConfig load_config(const fs::path& dir) {
  const SavedConfig saved = read_saved(dir);
  DesktopConfig config;
  config.server_url = environment("WRENFIELD_PB_URL").or_else([&] { return saved.server_url; }).value_or(std::string(kDefaultServerUrl));
  config.app_url = environment("WRENFIELD_APP_URL").or_else([&] { return saved.app_url; }).value_or(std::string(kDefaultAppUrl));
  config.claude_code = saved.claude_code.value_or(ClaudeCodeSettings{});
  config.menu_bar = saved.menu_bar.value_or(true);
  config.server_url = trim_trailing_slashes(config.server_url);
  config.app_url = trim_trailing_slashes(config.app_url);
  return config;
}

std::string trim_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return std::string(text);
}

Result<std::string> normalize_server_url(std::string_view text) {
  const std::string trimmed = trim_trailing_slashes(trim_unicode_whitespace(text));
  const auto url = parse_url(trimmed);
  if (!url || (url->scheme != "http" && url->scheme != "https") || url->host.empty()) {
    return fail(ErrorKind::invalid_input, "Enter a full http:// or https:// URL.");
  }
  return trimmed;
}

Result<DesktopConfig> rewrite_settings(const fs::path& dir, const std::function<void(SavedConfig&)>& change) {
  std::lock_guard lock(rewrite_mutex());
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) return fail(ErrorKind::storage, "couldn't create {}: {}", dir.string(), error.message());
  SavedConfig saved = read_saved(dir);
  change(saved);
  TRY(replace_file(dir / kSettingsFileName, serialize_saved(saved)));
  return load_config(dir);
}

}  // namespace wrenfield
