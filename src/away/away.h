#pragma once
// Time away from the desk in the running program: the desktop's presence signals watched while
// idle detection or reminders are on, the question a return raises about the running session,
// shown in the popover, and the person's answer carried out in either mode.

#include "app_handle.h"

namespace wrenfield::away {

// Main thread. Starts, re-arms or stops the presence watch for the settings in force.
void watch(App& app);

// Main thread. One signal from the desktop: a return after a long enough stretch away opens (or
// extends) the question and shows the popover with it.
void on_signal(App& app, const shell::PresenceSignal& signal);

enum class Choice { keep, discard_continue, discard_stop };

// Not the main thread: it may wait for the server. The answer to the open question: keep the
// time, or end the running entry where the time away began, then continue or stop. An edit the
// server refused leaves the question open.
void answer(App& app, Choice choice);

}  // namespace wrenfield::away
