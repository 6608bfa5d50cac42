#pragma once
// Quitting without losing what the main window's page has not written yet: its store writes
// behind and a process exit never gives it the chance, so every quit first asks the page to flush
// ("desktop-will-quit") and waits for its answer (`desktop_flushed`) for at most a second.

#include <chrono>

#include "app_handle.h"

namespace wrenfield {

inline constexpr const char* kWillQuitEvent = "desktop-will-quit";
inline constexpr auto kFlushTimeout = std::chrono::seconds(1);

namespace quit {

// Main thread; returns at once. Asks the main window's page to flush, then ends the process with
// status 0 when it answers or after `kFlushTimeout`, whichever comes first. Without a main
// window it ends at once. Later requests while one waits change nothing.
void request(App& app);

// Any thread. The page's answer: it has written everything it holds.
void flushed(App& app);

}  // namespace quit
}  // namespace wrenfield
