#pragma once
// The main window: the full web application in a webview.

#include "app.h"

namespace wrenfield::main_window {

inline constexpr const char* kLabel = "main";

// Main thread. Build the window; callers ensure none exists.
Result<> create(App& app, bool visible);

// Main thread. Visible, restored and focused; created when absent. Failures go to standard error.
void show(App& app);

// Main thread. Hides the window if it exists and drops the Dock icon.
void hide(App& app);

// Main thread. Creates the window hidden when absent, then hides it.
void ensure_hidden(App& app);

}  // namespace wrenfield::main_window
