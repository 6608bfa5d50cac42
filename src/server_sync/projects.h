#pragma once
// The projects a session can be started on, read page by page from the server.

#include "app_handle.h"

namespace wrenfield::sync {

// Any thread but the main one. Installs the whole list, or on failure keeps the old one and
// shows the error.
void load_projects(App& app);

}  // namespace wrenfield::sync
