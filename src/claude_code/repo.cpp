/*
 * Finds the repository of a directory by walking up until a ".git" entry appears, and matches
 * paths to projects by their longest tracked ancestor. A ".git" directory settles the repository
 * at once; a ".git" file is followed through its gitdir and commondir texts to the main working
 * tree. Where that trail breaks off, the directory holding the file is the repository, and where
 * no ".git" is found, the starting directory is.
 */
#include "claude_code/repo.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/utf8.h"

namespace wrenfield::claude_code::repo {
namespace {

namespace fs = std::filesystem;

// Trailing separators carry no meaning for a directory ("/work/app/" is "/work/app").
fs::path without_trailing_slashes(const fs::path& path) {
  std::string text = path.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return fs::path(text);
}

// The parent directory, or nothing for the root and the empty path.
std::optional<fs::path> parent_of(const fs::path& path) {
  const auto trimmed = without_trailing_slashes(path);
  // The root is its own parent, so without this stop the walk in resolve would not end.
  if (trimmed.empty() || trimmed == trimmed.root_path()) return std::nullopt;
  return trimmed.parent_path();
}

// The whole file as text; nothing when it cannot be read or is not UTF-8.
std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream contents;
  contents << file.rdbuf();
  if (file.bad()) return std::nullopt;
  auto text = std::move(contents).str();
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::optional<std::string> gitdir_line(const std::string& text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto newline = text.find('\n', pos);
    std::string_view line(text.data() + pos, (newline == std::string::npos ? text.size() : newline) - pos);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() >= 7 && line.starts_with("gitdir:")) return std::string(trim_unicode_whitespace(line.substr(7)));
    if (newline == std::string::npos) break;
    pos = newline + 1;
  }
  return std::nullopt;
}

// A ".git" file: a linked worktree resolves to its main working tree, a submodule to itself.
Repo from_git_file(const fs::path& dir, const fs::path& git_file) {
  const auto text = read_text(git_file);
  const auto gitdir = text ? gitdir_line(*text) : std::nullopt;
  if (!gitdir) return Repo::at(dir);
  // An absolute gitdir replaces dir here, a relative one is taken from it.
  const fs::path git_dir = dir / *gitdir;
  const auto common = read_text(git_dir / "commondir");
  // A linked worktree's git directory has a commondir file; a submodule's has none, so it stays
  // its own repository.
  if (!common) return Repo::at(dir);
  fs::path common_dir = git_dir / std::string(trim_unicode_whitespace(*common));
  std::error_code error;
  // With "../.." in commondir, /work/app/.git/worktrees/fix/../.. becomes /work/app/.git, whose
  // parent is the main working tree. Left unresolved, the last component would be ".." and the
  // test below would fail.
  if (auto canonical = fs::canonical(common_dir, error); !error) common_dir = std::move(canonical);
  const auto trimmed = without_trailing_slashes(common_dir);
  const auto parent = parent_of(trimmed);
  if (trimmed.filename() == ".git" && parent) return Repo::at(*parent);
  return Repo::at(dir);
}

}  // namespace

Repo Repo::at(const fs::path& path) {
  Repo repo{.key = lossy_utf8(path.native())};
  const auto trimmed = without_trailing_slashes(path);
  auto name = trimmed.filename().native();
  repo.name = name.empty() || name == ".." || name == "/" ? repo.key : lossy_utf8(name);
  return repo;
}

Repo resolve(const std::string& cwd, const std::map<std::string, Repo>& cache) {
  if (const auto it = cache.find(cwd); it != cache.end()) return it->second;
  fs::path at = cwd;
  while (true) {
    const auto git = at / ".git";
    std::error_code error;
    // With an error code instead of an exception, a ".git" that cannot be examined counts as
    // absent and the walk goes on.
    const auto status = fs::status(git, error);
    if (fs::is_directory(status)) return Repo::at(at);
    if (fs::is_regular_file(status)) return from_git_file(at, git);
    const auto parent = parent_of(at);
    if (!parent) return Repo::at(cwd);
    at = *parent;
  }
}

std::string normalize_folder(std::string_view text) {
  std::string trimmed(trim_unicode_whitespace(text));
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
  std::string result = trimmed;
  if (!trimmed.empty()) {
    // Resolves symbolic links as well; a folder that does not exist keeps its trimmed text.
    if (char* canonical = ::realpath(trimmed.c_str(), nullptr)) {
      result = canonical;
      std::free(canonical);
    }
  }
  result = lossy_utf8(result);
  while (!result.empty() && result.back() == '/') result.pop_back();
  return result;
}

std::optional<std::string> project_for_path(std::string_view path, const std::map<std::string, std::string>& folders) {
  const auto normalized = normalize_folder(path);
  const std::string* best = nullptr;
  std::size_t best_length = 0;
  for (const auto& [folder, project] : folders) {
    // The '/' check keeps "/work/app" from claiming "/work/app-old". Folders are compared as
    // stored, so they must be normalised already.
    const bool matches = normalized == folder ||
                         (normalized.size() > folder.size() && normalized.starts_with(folder) && normalized[folder.size()] == '/');
    // The root normalises to an empty folder of length 0, which 0 > 0 would never pick, hence the
    // null test.
    if (matches && (best == nullptr || folder.size() > best_length)) {
      best = &project;
      best_length = folder.size();
    }
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

}  // namespace wrenfield::claude_code::repo
