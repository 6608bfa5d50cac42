#pragma once
// The five long-lived background tasks started at the end of set-up.

#include "app_handle.h"

namespace wrenfield {

// Any thread. Starts, in order: the saved-session restore, the realtime stream, the Claude Code
// passes, the one-second title ticker and the thirty-second timer refresh.
void start_background_tasks(App& app);

}  // namespace wrenfield
