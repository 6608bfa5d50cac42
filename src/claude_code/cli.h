#pragma once
// `wrenfield claude-code scan|status`: what the tracker would record, and why, from a terminal.

#include <string_view>

namespace wrenfield::claude_code {

inline constexpr std::string_view kCliUsage =
    "usage: wrenfield claude-code scan [--projects-dir DIR] [--folders FILE] [--track-since RFC3339]\n"
    "                                  [--now RFC3339] [--merge-gap-min N] [--state FILE] [--ack ID[,ID...]]\n"
    "       wrenfield claude-code status\n";

// `argv` starts after "claude-code". Returns the exit status: 0, 1 when the data directory is
// unusable, 2 for bad options.
int run_cli(int argc, char** argv);

}  // namespace wrenfield::claude_code
