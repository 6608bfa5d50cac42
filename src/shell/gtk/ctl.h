#pragma once
// `wrenfield ctl COMMAND [JSON-ARGS]` and `wrenfield ctl --events`: the running copy's commands
// from a terminal. Needs no display.

#include <string>

namespace wrenfield::shell::gtk {

// `argv` starts after "ctl". Exit status: 0 done, 1 rejected, 2 Wrenfield not running,
// 64 bad usage.
int run_ctl(int argc, char** argv);

std::string ctl_usage();

}  // namespace wrenfield::shell::gtk
