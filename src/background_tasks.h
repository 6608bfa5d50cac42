#pragma once
// The long-lived background tasks started at the end of set-up.

#include "app_handle.h"

namespace wrenfield {

// Any thread. Starts, in order: the saved-session restore, the realtime stream, the Claude Code
// passes, the one-second title ticker, the thirty-second timer refresh and the one-minute
// reminder check.
void start_background_tasks(App& app);

}  // namespace wrenfield
