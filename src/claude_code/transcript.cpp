#include "claude_code/transcript.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "core/unique_fd.h"
#include "core/utf8.h"

namespace wrenfield::claude_code {
namespace {

using namespace std::chrono_literals;

constexpr auto kBreakAfter = 900s;

// An open directory listed in its own order.
class Directory {
 public:
  // `name` relative to `parent` (or absolute); empty when it cannot be opened as a directory.
  Directory(int parent, const char* name) {
    UniqueFd fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return;
    dir_.reset(::fdopendir(fd.get()));
    if (dir_) fd.release();
  }
  explicit operator bool() const { return dir_ != nullptr; }
  int fd() const { return ::dirfd(dir_.get()); }

  // Calls `each(name, type)` for every entry but "." and "..", `type` being the entry's d_type.
  template <typename Each>
  void each(Each&& each) {
    while (const dirent* entry = ::readdir(dir_.get())) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") each(name, entry->d_type);
    }
  }

 private:
  struct Close {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };
  std::unique_ptr<DIR, Close> dir_;
};

// Whether `name` in `dir` is a directory, following symbolic links; the entry type spares the
// system call where it settles the question.
bool is_directory(int dir, const char* name, unsigned char type) {
  if (type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN) return false;
  if (type == DT_DIR) return true;
  struct stat info{};
  return ::fstatat(dir, name, &info, 0) == 0 && S_ISDIR(info.st_mode);
}

// A transcript's metadata, following symbolic links; none when it cannot be read or the file
// was last modified before `floor`.
std::optional<DiscoveredFile> look_at(int dir, const char* name, std::string path, bool subagent, Instant floor) {
  struct stat info{};
  if (::fstatat(dir, name, &info, 0) != 0) return std::nullopt;
  const Instant modified{std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)};
  if (modified < floor) return std::nullopt;
  return DiscoveredFile{.path = std::move(path),
                        .subagent = subagent,
                        .mtime_sec = info.st_mtim.tv_sec,
                        .mtime_nsec = static_cast<std::uint32_t>(info.st_mtim.tv_nsec),
                        .size = static_cast<std::uint64_t>(info.st_size)};
}

}  // namespace

bool is_jsonl(std::string_view name) { return name.size() > 6 && name.ends_with(".jsonl"); }

std::optional<std::string> prompt_text(std::string_view text) {
  // Only the first 121 characters matter: whether there are more than 120 decides the cut.
  constexpr std::size_t kKept = 120;
  std::string collapsed;
  std::size_t chars = 0;
  std::size_t cut = 0;  // the byte length of the first 119 characters
  bool pending_space = false;
  std::size_t pos = 0;
  collapsed.reserve(std::min(text.size(), 4 * (kKept + 1)));
  while (pos < text.size() && chars <= kKept) {
    const std::size_t begin = pos;
    // Prompts are mostly ASCII: its white space is told without decoding.
    const auto byte = static_cast<unsigned char>(text[pos]);
    const bool space = byte < 0x80 ? (++pos, (byte >= 0x09 && byte <= 0x0D) || byte == 0x20) : is_unicode_whitespace(next_code_point(text, pos));
    if (space) {
      pending_space = !collapsed.empty();
      continue;
    }
    if (pending_space) {
      collapsed += ' ';
      if (++chars == kKept - 1) cut = collapsed.size();
      pending_space = false;
      if (chars > kKept) break;
    }
    collapsed.append(text.substr(begin, pos - begin));
    if (++chars == kKept - 1) cut = collapsed.size();
  }
  if (collapsed.empty() || collapsed.front() == '<') return std::nullopt;
  if (chars <= kKept) return collapsed;
  collapsed.resize(cut);
  while (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
  collapsed += "\u2026";
  return collapsed;
}

void Parser::feed(const Line& line) {
  if (!subagent_ && line.sidechain) return;
  if (!turn_ && subagent_) start_turn(line.time, line.cwd.value_or(""), std::nullopt);
  switch (line.kind) {
    case LineKind::assistant:
      for (const auto id : line.waiting_ids) waiting_.emplace(id);
      claude_line(line.time, line.cwd, false);
      break;
    case LineKind::tool_results: {
      bool hit = false;
      for (const auto id : line.result_ids) {
        if (const auto it = waiting_.find(id); it != waiting_.end()) {
          waiting_.erase(it);
          hit = true;
          break;
        }
      }
      claude_line(line.time, line.cwd, hit || line.permission_from_human);
      break;
    }
    case LineKind::prompt:
      if (!subagent_) {
        std::optional<Prompt> prompt;
        if (line.prompt) prompt = Prompt{.text = std::string(*line.prompt), .id = std::string(line.prompt_id)};
        start_turn(line.time, line.cwd.value_or(""), std::move(prompt));
      }
      break;
    case LineKind::turn_end:
      claude_line(line.time, line.cwd, false);
      if (!subagent_) {
        close_span();
        turn_.reset();
      }
      break;
    case LineKind::informational:
      if (turn_) turn_->interrupted = true;
      break;
    case LineKind::other:
      break;
  }
}

std::vector<Span> Parser::finish() {
  close_span();
  turn_.reset();
  return std::move(spans_);
}

Parser Parser::fork() const {
  Parser copy(subagent_);
  copy.turn_ = turn_;
  copy.waiting_ = waiting_;
  copy.counter_ = counter_;
  return copy;
}

void Parser::start_turn(Instant time, std::string_view cwd, std::optional<Prompt> prompt) {
  close_span();
  ++counter_;
  turn_ = Turn{.number = counter_,
               .cwd = std::string(cwd),
               .prompt = std::move(prompt),
               .span_start = time,
               .last_activity = time};
}

void Parser::claude_line(Instant time, const std::optional<std::string_view>& cwd, bool human) {
  if (!turn_) return;
  auto& turn = *turn_;
  // Time never runs backwards inside a turn.
  const Instant t = std::max(time, turn.last_activity);
  const bool broken = human || turn.interrupted || t - turn.last_activity > kBreakAfter;
  if (!broken && (!cwd || *cwd == turn.cwd)) {
    turn.last_activity = t;
    turn.open = true;
    return;
  }
  // A change of directory alone starts the next span where the previous one ended.
  const Instant start = broken ? t : turn.last_activity;
  close_span();
  turn.span_start = start;
  if (cwd) turn.cwd = *cwd;
  turn.last_activity = t;
  turn.open = true;
  turn.interrupted = false;
}

void Parser::close_span() {
  if (!turn_) return;
  auto& turn = *turn_;
  if (turn.open && turn.span_start < turn.last_activity) {
    spans_.push_back(Span{.cwd = turn.cwd,
                          .turn = turn.number,
                          .prompt = std::exchange(turn.prompt, std::nullopt),
                          .start = turn.span_start,
                          .end = turn.last_activity});
  }
  turn.open = false;
}

namespace transcript_files {

std::vector<std::filesystem::path> jsonl(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> found;
  Directory listing(AT_FDCWD, dir.c_str());
  if (!listing) return found;
  listing.each([&](std::string_view name, unsigned char) {
    if (is_jsonl(name)) found.push_back(dir / name);
  });
  return found;
}

}  // namespace transcript_files

std::optional<DiscoveredFile> look_at_transcript(const std::string& path, bool subagent, Instant floor) {
  return look_at(AT_FDCWD, path.c_str(), path, subagent, floor);
}

std::vector<DiscoveredFile> discover(const std::filesystem::path& projects_dir, Instant floor, TranscriptWatch* watch) {
  using Folder = TranscriptWatch::Folder;
  std::vector<DiscoveredFile> kept;
  // `parent` is a folder's path with its separator.
  const auto keep = [&](int dir, const std::string& parent, std::string_view name, unsigned char type, bool subagent) {
    const std::string name_text(name);
    // A link's target changes where no watch of this folder sees it.
    if (watch != nullptr && type != DT_REG) watch->watch_file(parent + name_text, subagent);
    if (auto found = look_at(dir, name_text.c_str(), parent + name_text, subagent, floor)) kept.push_back(std::move(*found));
  };
  // Each folder is watched before it is read, so that no change after its reading goes unseen.
  const auto watch_folder = [&](const std::string& prefix, Folder kind) {
    if (watch != nullptr) watch->watch_folder(prefix, kind);
  };

  Directory root(AT_FDCWD, projects_dir.c_str());
  if (!root) return kept;
  watch_folder((projects_dir / "").native(), Folder::root);
  root.each([&](std::string_view project_name, unsigned char project_type) {
    const std::string project_text(project_name);
    if (!is_directory(root.fd(), project_text.c_str(), project_type)) return;
    Directory project(root.fd(), project_text.c_str());
    if (!project) return;
    const auto project_path = projects_dir / project_text;
    const auto project_prefix = (project_path / "").native();
    watch_folder(project_prefix, Folder::project);
    // The project's own transcripts first, then those of every "subagents" folder inside it.
    std::vector<std::string> with_subagents;
    project.each([&](std::string_view name, unsigned char type) {
      if (is_jsonl(name)) keep(project.fd(), project_prefix, name, type, false);
      if (type == DT_DIR || type == DT_LNK || type == DT_UNKNOWN) {
        const std::string name_text(name);
        if (watch != nullptr && is_directory(project.fd(), name_text.c_str(), type)) {
          watch_folder((project_path / name_text / "").native(), Folder::session);
        }
        auto subagents = name_text + "/subagents";
        if (is_directory(project.fd(), subagents.c_str(), DT_UNKNOWN)) with_subagents.push_back(std::move(subagents));
      }
    });
    for (const auto& subagents : with_subagents) {
      Directory folder(project.fd(), subagents.c_str());
      if (!folder) continue;
      const auto folder_prefix = (project_path / subagents / "").native();
      watch_folder(folder_prefix, Folder::subagents);
      folder.each([&](std::string_view name, unsigned char type) {
        if (is_jsonl(name)) keep(folder.fd(), folder_prefix, name, type, true);
      });
    }
  });
  return kept;
}

}  // namespace wrenfield::claude_code
