// The `wrenfield` program: terminal commands here, everything else in the desktop program,
// a separate executable so that the terminal words never load the window toolkit.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "terminal/terminal.h"

namespace {

namespace fs = std::filesystem;

// Beside this program in a build tree; in the installed layout, under libexec.
fs::path desktop_program() {
  std::error_code error;
  const auto self = fs::read_symlink("/proc/self/exe", error);
  const auto dir = error ? fs::path(".") : self.parent_path();
  if (::access((dir / "wrenfield-desktop").c_str(), X_OK) == 0) return dir / "wrenfield-desktop";
  return (dir / WRENFIELD_DESKTOP_FROM_BINDIR).lexically_normal();
}

}  // namespace

int main(int argc, char** argv) {
  // What the program creates, here and in the desktop program it becomes, is its user's alone.
  ::umask(077);
  if (const auto status = wrenfield::terminal::run(argc, argv)) return *status;
  const auto desktop = desktop_program();
  // The same process becomes the desktop program, with the same arguments and name.
  ::execv(desktop.c_str(), argv);
  fmt::print(stderr, "wrenfield: couldn't start {}: {}\n", desktop.string(), std::strerror(errno));
  return 127;
}
