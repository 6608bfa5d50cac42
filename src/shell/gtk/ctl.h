#pragma once
// `wrenfield ctl COMMAND [JSON-ARGS]` and `wrenfield ctl --events`: the running copy's commands
// from a terminal. Needs no display.

#include <string_view>

namespace wrenfield::shell::gtk {

inline constexpr std::string_view kCtlUsage =
    "usage: wrenfield ctl COMMAND [JSON-ARGS]   run a command, print its JSON result\n"
    "       wrenfield ctl --events              print every event the program emits\n";

// `argv` starts after "ctl". Exit status: 0 done, 1 rejected, 2 Wrenfield not running,
// 64 bad usage.
int run_ctl(int argc, char** argv);

}  // namespace wrenfield::shell::gtk
