/*
 * Decides from the first argument whether a call is answered in the terminal or left to the
 * desktop program. An exit status means the call was handled; an empty result is the launcher's
 * cue to become the desktop program.
 */
#include "terminal/terminal.h"

#include <cstdio>
#include <string_view>

#include "claude_code/cli.h"
#include "shell/gtk/ctl.h"

namespace wrenfield::terminal {

std::string usage() {
  std::string text =
      "usage: wrenfield [--background] [--automation] [GTK-OPTIONS]\n"
      "                                       start the desktop program, or bring the running copy forward\n"
      "         --background                  start in the menu bar only, without opening the window\n"
      "         --automation                  let WebKitWebDriver drive the windows (for tests)\n"
      "         GTK's own options (--display DISPLAY, ...) are passed on\n"
      "       wrenfield claude-code ...       what the Claude Code tracker records (below)\n"
      "       wrenfield ctl ...               the running program's commands (below)\n"
      "       wrenfield --help | --version\n\n";
  text += claude_code::cli_usage();
  text += "\n";
  text += shell::gtk::ctl_usage();
  return text;
}

std::optional<int> run(int argc, char** argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  // Drops the program's name and the subcommand: `wrenfield claude-code x` has an argc of 3, so
  // one argument is passed on, starting at `x`.
  if (command == "claude-code") return claude_code::run_cli(argc - 2, argv + 2);
  if (command == "ctl") return shell::gtk::run_ctl(argc - 2, argv + 2);
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(usage().c_str(), stdout);
    return 0;
  }
  if (command == "--version") {
    std::puts("wrenfield " WRENFIELD_VERSION);
    return 0;
  }
  // Reached with no arguments too, and with options such as --background, which are left for the
  // desktop program.
  return std::nullopt;
}

}  // namespace wrenfield::terminal
