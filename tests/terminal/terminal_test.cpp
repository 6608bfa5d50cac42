// `wrenfield` in a terminal: its own words run without a display and without loading the
// desktop's libraries; every other launch becomes the desktop program.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "temp_dir.h"

namespace wrenfield {
namespace {

// A status of -1 means the program didn't exit by itself, so it matches none of the expected
// codes.
struct Run {
  int status = -1;
  std::string out;  // standard output and standard error
};

// Runs the program with a fresh home and no display.
Run run(const TempDir& home, const std::string& arguments, const std::string& environment = "") {
  const auto h = home.path().string();
  // The shell splits the joined text, so arguments may hold several words, but a path in it must
  // have no blanks. Every folder variable points into the fresh home, which keeps the user's own
  // settings and any running copy out of the test.
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY HOME=" + h + " XDG_CONFIG_HOME=" + h + "/config XDG_DATA_HOME=" + h +
                              "/data XDG_STATE_HOME=" + h + "/state XDG_RUNTIME_DIR=" + h + " " + environment + " " +
                              WRENFIELD_PROGRAM + " " + arguments + " 2>&1";
  Run result;
  FILE* pipe = ::popen(command.c_str(), "r");
  char chunk[4096];
  while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) result.out.append(chunk, n);
  // Closed only after the output was read to its end, so the program can't be cut off while
  // writing. The result is a wait status, from which the exit code has to be extracted.
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TEST(Terminal, VersionAndHelpNeedNoDisplay) {
  TempDir home;
  const auto version = run(home, "--version");
  EXPECT_EQ(version.status, 0);
  // Compares the whole output, standard error included, so a stray warning would fail it too.
  EXPECT_EQ(version.out, "wrenfield " WRENFIELD_VERSION "\n");

  const auto help = run(home, "--help");
  EXPECT_EQ(help.status, 0);
  for (const char* word : {"--background", "claude-code scan", "claude-code status", "--projects-dir", "--folders", "--track-since",
                           "--now", "--merge-gap-min", "--state", "--ack", "ctl COMMAND [JSON-ARGS]", "ctl --events", "--version"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
}

TEST(Terminal, ClaudeCodeScanRunsWithoutTheDesktop) {
  TempDir home;
  // The folder doesn't exist, which counts as nothing to report rather than an error.
  const auto scan = run(home, "claude-code scan --projects-dir " + (home.path() / "none").string());
  EXPECT_EQ(scan.status, 0) << scan.out;
  EXPECT_EQ(scan.out, "{\"blocks\":[]}\n");
  const auto ctl = run(home, "ctl state_get");
  // Code 2 sets "not running" apart from the 1 of a failed desktop launch.
  EXPECT_EQ(ctl.status, 2) << ctl.out;
  EXPECT_EQ(ctl.out, "Wrenfield is not running.\n");
}

TEST(Terminal, LoadsNoLibraryOfTheDesktop) {
  TempDir home;
  // The dynamic loader lists what the program needs, then stops.
  const auto libraries = run(home, "", "LD_TRACE_LOADED_OBJECTS=1");
  ASSERT_EQ(libraries.status, 0) << libraries.out;
  // Proves that a list was printed; with empty output every check below would pass.
  ASSERT_NE(libraries.out.find("libc.so"), std::string::npos) << libraries.out;
  // Names without a version, so "libgtk" matches any release of it.
  for (const char* library : {"libgtk", "libgdk", "libwebkit", "libjavascriptcore", "libglib", "libsoup", "libsecret", "libcurl"}) {
    EXPECT_EQ(libraries.out.find(library), std::string::npos) << library << " in\n" << libraries.out;
  }
}

TEST(Terminal, AnyOtherLaunchBecomesTheDesktopProgram) {
  TempDir home;
  const auto launch = run(home, "--background");
  EXPECT_EQ(launch.status, 1);
  // Only the desktop program opens a display, so this error shows that the launch got that far.
  EXPECT_NE(launch.out.find("error building wrenfield: cannot open the display"), std::string::npos) << launch.out;
}

}  // namespace
}  // namespace wrenfield
