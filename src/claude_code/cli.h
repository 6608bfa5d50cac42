#pragma once
// `wrenfield claude-code scan|status`: what the tracker would record, and why, from a terminal.

#include <string>

namespace wrenfield::claude_code {

// `argv` starts after "claude-code". Returns the exit status: 0, 1 when the data directory is
// unusable, 2 for bad options.
int run_cli(int argc, char** argv);

// Both commands and every option.
std::string cli_usage();

}  // namespace wrenfield::claude_code
