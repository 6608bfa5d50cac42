#pragma once
// The popover: the state record it draws from, built from the shared state and pushed to it.

#include "app.h"
#include "core/json.h"

namespace wrenfield::popover {

inline constexpr const char* kLabel = "popover";

// Main thread. Creates the hidden popover window when none exists.
Result<> ensure(App& app);

// Any thread. The state record (`StatePayload`), keys in order.
Json snapshot(App& app);

// Any thread. Emits the snapshot as "state" to the popover's webviews; failures are ignored.
void push_state(App& app);

}  // namespace wrenfield::popover
