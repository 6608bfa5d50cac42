#pragma once
// The main window: the full web application in a webview, the Dock presence that goes with it,
// the link policy, and the desktop configuration object every page load of it sees.

#include <string>

#include "app_handle.h"

namespace wrenfield::main_window {

inline constexpr const char* kLabel = "main";

// Any thread. The script defining `window.__WRENFIELD_DESKTOP__`, frozen, with `members` (keys in
// code-point order). The main window's: appUrl, platform, serverUrl and version.
std::string configuration_script(const Json& members);

// Main thread. Builds the window; callers ensure none exists. The shell's error otherwise.
Result<> create(App& app, bool visible);

// Main thread. Regular activation, then the window visible, restored and focused, created when
// absent. A creation failure goes to standard error.
void show(App& app);

// Main thread. Hides the window if it exists and drops the Dock icon.
void hide(App& app);

// Main thread. Creates the window hidden when absent, then hides it (also after a failed
// creation, so the Dock icon goes). A creation failure goes to standard error.
void ensure_hidden(App& app);

// Main thread. Replaces the window by a fresh one that sees the current server address, keeping
// its visibility, and forgets the old page's local timer. Does nothing without a window.
void reload_for_server_change(App& app);

// Any thread, once. Every session installed or ended is sent to the page as "desktop-session"
// (the `WindowSession`, or null) from the main thread; a page that misses it asks again with
// desktop_session_get when it next loads.
void follow_session(App& app);

// Any thread. Whether a link leaves the application: http, https, mailto and tel.
bool is_external(const std::string& url);

// Any thread. Hands the URL to the system's default handler; a failure goes to standard error.
void open_externally(App& app, const std::string& url);

// Main thread. Hides the popover, shows the window and, for a path such as "/signup", moves the
// web application to that route without a page load. Other paths are ignored.
void open_app(App& app, const std::optional<std::string>& path);

}  // namespace wrenfield::main_window
