#include "core/atomic_file.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "temp_dir.h"

namespace wrenfield {
namespace {

std::string read(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(AtomicFile, ReplacesTheWholeFileAndLeavesNoTemporary) {
  TempDir dir;
  const auto path = dir.path() / "settings.json";
  ASSERT_TRUE(replace_file(path, "a much longer first version"));
  ::chmod(path.c_str(), 0640);
  ASSERT_TRUE(replace_file(path, "short"));
  EXPECT_EQ(read(path), "short");
  struct stat info{};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(AtomicFile, FailsWithTheReasonWhenTheFolderIsMissing) {
  TempDir dir;
  auto written = replace_file(dir.path() / "missing" / "state.json", "x");
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().message.find("No such file or directory"), std::string::npos) << written.error().message;
}

}  // namespace
}  // namespace wrenfield
