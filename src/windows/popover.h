#pragma once
// The popover: a small frameless window under the menu-bar item, and the state record it draws
// from, built from the shared state and pushed to it whole.

#include "app_handle.h"
#include "core/json.h"

namespace wrenfield::popover {

inline constexpr const char* kLabel = "popover";
inline constexpr double kWidth = 320;
inline constexpr double kHeight = 440;

// Main thread. Creates the hidden popover window when none exists; the shell's error otherwise.
Result<> ensure(App& app);

// Main thread. Hides a visible popover; otherwise places it centred 4 points below `icon` (the
// menu-bar item's rectangle in physical pixels), shows and focuses it, and pushes the state.
void toggle(App& app, const shell::Rect& icon);

// Main thread. Shows the popover under the menu-bar item, where the platform can tell where that is,
// and pushes the state; nothing without the item.
void show(App& app);

// Any thread. The state record (`StatePayload`), keys in order.
Json snapshot(App& app);

// Any thread. Emits the snapshot as "state" to the popover's webviews; failures are ignored.
void push_state(App& app);

// Any thread, once. The state is pushed from the main thread after every change of it; a burst
// of changes gives one push of the state as it then stands.
void follow_state(App& app);

}  // namespace wrenfield::popover
