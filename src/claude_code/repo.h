#pragma once
// Which repository a working directory belongs to (linked worktrees share the main working
// tree's key; a submodule is its own repository), and which project a folder is tracked on.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace wrenfield::claude_code::repo {

struct Repo {
  std::string key;   // the working-tree directory as text
  std::string name;  // its last path component, or the key when it has none

  static Repo at(const std::filesystem::path& path);

  bool operator==(const Repo&) const = default;
};

// The repository of a working directory. Answers from `cache` only when `cwd` is a remembered
// key; otherwise walks up the disk looking for ".git".
Repo resolve(const std::string& cwd, const std::map<std::string, Repo>& cache);

// Trimmed, without trailing "/", canonical when the folder exists.
std::string normalize_folder(std::string_view text);

// The project of the longest folder that is `path` or one of its ancestors.
std::optional<std::string> project_for_path(std::string_view path, const std::map<std::string, std::string>& folders);

}  // namespace wrenfield::claude_code::repo
