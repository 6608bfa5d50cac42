#pragma once
// The menu-bar item: the brand mark with the running session's clock as its title.

#include "app.h"

namespace wrenfield::tray {

inline constexpr const char* kId = "main";

// Main thread. Creates the item when it does not exist yet.
Result<> install(App& app);

// Any thread. Recomputes the title and sets it on the main thread when it changed.
void render_title(App& app);

// The title for the given running and held entries at `now`.
std::string title_for(const std::optional<TimeEntry>& running, const std::optional<TimeEntry>& held, Instant now);

}  // namespace wrenfield::tray
