#pragma once
// `wrenfield claude-code scan|status`: what the tracker would record, and why, from a terminal.

namespace wrenfield::claude_code {

// `argv` starts after "claude-code". Returns the exit status: 0, 1 when the data directory is
// unusable, 2 for bad options.
int run_cli(int argc, char** argv);

}  // namespace wrenfield::claude_code
