#pragma once
// The menu-bar item: the brand mark with the running session's clock as its title, a left click
// that toggles the popover and a right-click menu with Open and Quit.

#include "app_handle.h"

namespace wrenfield::tray {

inline constexpr const char* kId = "main";

// Main thread. Creates the item when it does not exist yet; the shell's error otherwise.
Result<> install(App& app);

// Any thread. Recomputes the title on the main thread and sets it when it changed; returns at
// once. Does nothing while the item does not exist. The clock's tick calls it every second
// while the title moves.
void render_title(App& app);

// Any thread. Whether the title holds a clock that moves on its own (a running session, a
// break's countdown); any other title changes only with the state, which re-renders it.
bool title_moves(App& app);

// Any thread, once. The title is recomputed on the main thread after every change of the state.
void follow_state(App& app);

}  // namespace wrenfield::tray
