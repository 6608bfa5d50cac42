#pragma once
// The reminder to start a session: a desktop notification when, in the working hours the person
// set, they have been at the desk for a while with nothing running. At most one an hour.

#include "app_handle.h"

namespace wrenfield::away {

inline constexpr const char* kReminderTitle = "Not tracking: start a session?";
inline constexpr auto kReminderCheck = std::chrono::minutes(1);

// Any thread. One check of the reminder rules, made every minute; shows the notification, whose
// action opens the popover, when they say so.
void check_reminder(App& app);

}  // namespace wrenfield::away
