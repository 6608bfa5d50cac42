// The process entry: subcommands and options that need no window first, then the application.

#include <sys/stat.h>

#include <cstdio>
#include <string_view>

#include "app.h"
#include "claude_code/cli.h"

#if __has_include("shell/gtk/gtk_shell.h")
#include "shell/gtk/ctl.h"
#include "shell/gtk/gtk_shell.h"
#define WRENFIELD_HAS_WINDOW_SHELL 1
#endif

namespace {

constexpr std::string_view kProgramUsage =
    "usage: wrenfield [--background] [--automation] [GTK-OPTIONS]\n"
    "  starts Wrenfield, or brings the running copy forward\n"
    "  --background   start in the menu bar only, without opening the window\n"
    "  --automation   let WebKitWebDriver drive the windows (for tests)\n"
    "  GTK's own options (--display DISPLAY, ...) are passed on\n"
    "usage: wrenfield --help | --version\n";

void print_usage() {
  std::fputs(kProgramUsage.data(), stdout);
#ifdef WRENFIELD_HAS_WINDOW_SHELL
  std::fputs(wrenfield::shell::gtk::kCtlUsage.data(), stdout);
#endif
  std::fputs(wrenfield::claude_code::kCliUsage.data(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // What the program and its page processes create (settings, state, page storage, caches) is
  // its user's alone.
  ::umask(077);
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "--help" || command == "-h") {
    print_usage();
    return 0;
  }
  if (command == "--version") {
    std::puts("wrenfield " WRENFIELD_VERSION);
    return 0;
  }
  if (command == "claude-code") return wrenfield::claude_code::run_cli(argc - 2, argv + 2);
#ifdef WRENFIELD_HAS_WINDOW_SHELL
  if (command == "ctl") return wrenfield::shell::gtk::run_ctl(argc - 2, argv + 2);
  // The shell first: a launch handed to the running copy ends inside it, before any thread starts.
  auto shell = wrenfield::shell::make_gtk_shell(argc, argv);
  wrenfield::Runtime runtime;
  return wrenfield::run(*shell, runtime);
#else
  std::fputs("wrenfield: this build has no window shell yet; only its tests run.\n", stderr);
  return 1;
#endif
}
