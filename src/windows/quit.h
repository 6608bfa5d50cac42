#pragma once
// Quitting without losing what the main window's page has not written yet: its store writes
// behind, and a process exit never gives it the chance. Every quit first asks the page to flush
// ("desktop-will-quit") and hides the windows. The page says at once that its flush has started
// (`desktop_flush_started`) and answers when it is written (`desktop_flushed`).
//
// How long a quit waits:
// - for the page to say it started: `kAnswerTimeout` (1 s). A page that is not loaded, or hangs,
//   never says it, and the program ends after that second;
// - once it has started, for its answer: up to `kFlushBound` (30 s) after the quit was asked.
//   A healthy store is done within a second or two, also with years of data (it then rewrites the
//   older version's copy too); the bound is for a store whose disk stopped answering.

#include "app_handle.h"

namespace wrenfield {

inline constexpr const char* kWillQuitEvent = "desktop-will-quit";

namespace quit {

// Main thread; returns at once. Asks the main window's page to flush, then ends the process with
// status 0 when it answers or when the waits above run out. Without a main window it ends at
// once. Later requests while one waits change nothing.
void request(App& app);

// Any thread. The page's word that its flush is under way.
void flush_started(App& app);

// Any thread. The page's answer: it has written everything it holds.
void flushed(App& app);

}  // namespace quit
}  // namespace wrenfield
