#pragma once
// What `wrenfield` answers in a terminal without starting the desktop: the Claude Code
// commands, `ctl`, `--help` and `--version`. None of it loads the window toolkit.

#include <optional>
#include <string>

namespace wrenfield::terminal {

// Runs the terminal command named by the arguments and returns its exit status; nothing when
// the arguments are the desktop program's.
std::optional<int> run(int argc, char** argv);

// Every subcommand and option, as `--help` prints it.
std::string usage();

}  // namespace wrenfield::terminal
