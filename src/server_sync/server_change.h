#pragma once
// Pointing the shell at another server: saved, installed, and the session ended.

#include <string>

#include "app_handle.h"

namespace wrenfield::sync {

// Any thread. `url` is an address the caller's check accepted; stored exactly as given.
Result<> change_server(App& app, const std::string& url);

// Any thread. Asks the main window, on the main thread, to reload for the new server.
void reload_window_for_server_change(App& app);

}  // namespace wrenfield::sync
