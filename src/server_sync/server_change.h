#pragma once
// Pointing the shell at another server: saved, installed, and the session ended.

#include <string>

#include "app_handle.h"

namespace wrenfield::sync {

// Any thread. `url` is an address the caller's check accepted; stored exactly as given.
Result<> change_server(App& app, const std::string& url);

}  // namespace wrenfield::sync
