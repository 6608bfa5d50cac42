#include "core/atomic_file.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "temp_dir.h"

namespace wrenfield {
namespace {

TEST(AtomicFile, ReplacesTheWholeFileOwnerOnlyAndLeavesNoTemporary) {
  TempDir dir;
  const auto path = dir.path() / "settings.json";
  ASSERT_TRUE(replace_file(path, "a much longer first version"));
  EXPECT_EQ(mode_of(path), 0600u);
  // Neither a file left open to others nor one nobody may read survives a rewrite.
  for (const mode_t before : {0644, 0}) {
    ::chmod(path.c_str(), before);
    ASSERT_TRUE(replace_file(path, "short"));
    EXPECT_EQ(read_text(path), "short");
    EXPECT_EQ(mode_of(path), 0600u) << before;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(AtomicFile, PiecesAreWrittenInOrderAndAThrowingProducerLeavesTheOldFile) {
  TempDir dir;
  const auto path = dir.path() / "state.json";
  // Small pieces gathered across the writer's buffer, then one larger than it.
  std::string expected;
  ASSERT_TRUE(replace_file_in_pieces(path, [&](const WritePiece& write) {
    for (int i = 0; i < 20'000; ++i) {
      const auto piece = std::to_string(i) + ",";
      expected += piece;
      write(piece);
    }
    const std::string large(300'000, 'x');
    expected += large;
    write(large);
    write("");
    expected += "end";
    write("end");
  }));
  EXPECT_EQ(read_text(path), expected);

  EXPECT_THROW(replace_file_in_pieces(path,
                                      [](const WritePiece& write) {
                                        write("half");
                                        throw std::runtime_error("no more");
                                      }),
               std::runtime_error);
  EXPECT_EQ(read_text(path), expected);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary is left";
}

TEST(AtomicFile, PrivateFoldersAreMadeAndClosed) {
  TempDir dir;
  ASSERT_TRUE(create_private_dir(dir.path() / "a" / "b"));
  EXPECT_EQ(mode_of(dir.path() / "a"), 0700u);
  EXPECT_EQ(mode_of(dir.path() / "a" / "b"), 0700u);
  ::chmod((dir.path() / "a" / "b").c_str(), 0755);
  ::chmod(dir.path().c_str(), 0755);
  ASSERT_TRUE(create_private_dir(dir.path() / "a" / "b"));
  EXPECT_EQ(mode_of(dir.path() / "a" / "b"), 0700u);
  EXPECT_EQ(mode_of(dir.path()), 0755u) << "a folder above the program's own is left as it was";

  std::ofstream(dir.path() / "file") << "x";
  auto refused = create_private_dir(dir.path() / "file" / "sub");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("couldn't create"), std::string::npos) << refused.error().message;
}

std::size_t open_descriptors() {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}));
}

TEST(AtomicFile, NoDescriptorOrTemporaryOutlivesAReplacementDoneOrRefused) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "taken" / "inside");  // a folder where the file should go
  const auto before = open_descriptors();
  ASSERT_TRUE(replace_file(dir.path() / "done.json", "x"));
  auto refused = replace_file(dir.path() / "taken", "x");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("couldn't write"), std::string::npos) << refused.error().message;
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2) << "only done.json and the folder";
}

TEST(AtomicFile, FailsWithTheReasonWhenTheFolderIsMissing) {
  TempDir dir;
  auto written = replace_file(dir.path() / "missing" / "state.json", "x");
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().message.find("No such file or directory"), std::string::npos) << written.error().message;
}

}  // namespace
}  // namespace wrenfield
