/*
 * Tests the mapping of a folder to the repository it belongs to, and of a path to a project, on
 * directory trees built in a temporary folder. The resolve tests lay out a .git folder or a .git
 * pointer file, call resolve with a map of known repositories, and compare the key, which is the
 * canonical path of the repository's top folder. The later tests cover the text handling around
 * it: the name taken from a path, the trimming of a folder setting, and the choice among several
 * project folders.
 */
#include <gtest/gtest.h>

#include "claude_code/repo.h"
#include "claude_code/transcript_lines.h"
#include "temp_dir.h"

namespace wrenfield::claude_code::repo {
namespace {

namespace fs = std::filesystem;
using claude_code::testing::write_file;

class RepoTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // The temporary folder itself may sit behind a symbolic link; keys are compared canonically.
  fs::path root = fs::canonical(dir_.path());
  std::map<std::string, Repo> no_cache;
};

TEST_F(RepoTest, DirectoryInsideARepositoryBelongsToIt) {
  fs::create_directories(root / "app" / ".git");
  fs::create_directories(root / "app" / "src");
  const auto repo = resolve((root / "app" / "src").string(), no_cache);
  EXPECT_EQ(repo.key, (root / "app").string());
  EXPECT_EQ(repo.name, "app");
}

TEST_F(RepoTest, LinkedWorktreeResolvesToTheMainWorkingTree) {
  fs::create_directories(root / "app" / ".git" / "worktrees" / "feature");
  // The path in commondir is relative to the folder that holds it: two levels up from
  // app/.git/worktrees/feature is app/.git, and the folder above that is the expected key.
  write_file(root / "app" / ".git" / "worktrees" / "feature" / "commondir", "../..\n");
  write_file(root / "feature" / ".git", "gitdir: " + (root / "app" / ".git" / "worktrees" / "feature").string() + "\n");
  fs::create_directories(root / "feature" / "src");
  EXPECT_EQ(resolve((root / "feature" / "src").string(), no_cache).key, (root / "app").string());

  // A relative gitdir is taken from the worktree's own folder.
  fs::create_directories(root / "app" / ".git" / "worktrees" / "rel");
  write_file(root / "app" / ".git" / "worktrees" / "rel" / "commondir", "../..");
  // The comment line, the CRLF ends and the padding around the path must not end up in the
  // resolved path.
  write_file(root / "rel" / ".git", "# linked\r\ngitdir:   ../app/.git/worktrees/rel  \r\n");
  EXPECT_EQ(resolve((root / "rel").string(), no_cache).key, (root / "app").string());
}

TEST_F(RepoTest, SubmoduleAndBrokenGitFilesAreTheirOwnRepository) {
  fs::create_directories(root / "app" / ".git" / "modules" / "lib");
  // The pointer leads to a folder without a commondir file, so nothing ties lib to app and the
  // folder holding the .git file is the key.
  write_file(root / "app" / "lib" / ".git", "gitdir: ../.git/modules/lib\n");
  EXPECT_EQ(resolve((root / "app" / "lib").string(), no_cache).key, (root / "app" / "lib").string());
  write_file(root / "odd" / ".git", "not a pointer\n");
  EXPECT_EQ(resolve((root / "odd").string(), no_cache).key, (root / "odd").string());
}

TEST_F(RepoTest, DirectoryOutsideEveryRepositoryIsItsOwn) {
  fs::create_directories(root / "scratch");
  const auto repo = resolve((root / "scratch").string(), no_cache);
  EXPECT_EQ(repo.key, (root / "scratch").string());
  EXPECT_EQ(repo.name, "scratch");
}

TEST_F(RepoTest, RememberedKeyIsAnsweredFromMemoryOnly) {
  const auto scratch = (root / "scratch").string();
  fs::create_directories(root / "scratch");
  std::map<std::string, Repo> cache{{scratch, Repo::at(scratch)}};
  // Created after the cache entry, so that disk and memory disagree: a lookup on disk would now
  // answer root instead of scratch.
  fs::create_directories(root / ".git");
  EXPECT_EQ(resolve(scratch, cache).key, scratch) << "a remembered key keeps resolving to itself";
  EXPECT_EQ(resolve(scratch + "/", cache).key, root.string()) << "any other text is resolved from disk";
}

TEST(Repo, AtNamesTheLastComponent) {
  EXPECT_EQ(Repo::at("/work/app"), (Repo{"/work/app", "app"}));
  EXPECT_EQ(Repo::at("/work/app/"), (Repo{"/work/app/", "app"}));
  EXPECT_EQ(Repo::at("/"), (Repo{"/", "/"}));
  EXPECT_EQ(Repo::at(""), (Repo{"", ""}));
}

TEST_F(RepoTest, NormalizeFolderTrimsAndFollowsLinks) {
  fs::create_directories(root / "real" / "app");
  fs::create_directory_symlink(root / "real", root / "link");
  EXPECT_EQ(normalize_folder("  " + (root / "link" / "app").string() + "///  "), (root / "real" / "app").string());
  EXPECT_EQ(normalize_folder((root / "real" / "app" / ".." / "app").string()), (root / "real" / "app").string());
  EXPECT_EQ(normalize_folder("/no/such/folder/ "), "/no/such/folder");
  // The only slash is trimmed like other trailing ones, so the folder / becomes an empty string,
  // the form in which project_for_path is given it below.
  EXPECT_EQ(normalize_folder("/"), "");
}

TEST_F(RepoTest, ProjectOfTheLongestMatchingFolder) {
  fs::create_directories(root / "work" / "app" / "src");
  fs::create_directories(root / "work" / "app2");
  const auto work = (root / "work").string();
  const std::map<std::string, std::string> folders{{work + "/app", "p-app"}};
  EXPECT_EQ(project_for_path(work + "/app", folders), "p-app");
  EXPECT_EQ(project_for_path(work + "/app/src", folders), "p-app");
  // app2 begins with the text of app but is a different path component, so a plain prefix
  // comparison would be wrong here.
  EXPECT_EQ(project_for_path(work + "/app2", folders), std::nullopt);
  const std::map<std::string, std::string> nested{{work, "p-work"}, {work + "/app", "p-app"}};
  EXPECT_EQ(project_for_path(work + "/app/src", nested), "p-app");
  EXPECT_EQ(project_for_path(work + "/app2", nested), "p-work");
  EXPECT_EQ(project_for_path("", {{"", "p-root"}}), "p-root") << "the folder / claims work without a directory";
}

}  // namespace
}  // namespace wrenfield::claude_code::repo
