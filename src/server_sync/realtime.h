#pragma once
// The realtime stream: while signed in with the menu-bar item on, the server's event stream is
// held open and each change it announces re-reads the timer or the project list.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app_handle.h"

namespace wrenfield::realtime {

struct Options {
  // The back-off sleep between attempts; false ends the task. Defaults to the runtime's sleep.
  std::function<bool(std::chrono::milliseconds)> sleep;
};

enum class Outcome { failed, ended };

// Any thread. Starts the stream task; it runs until the runtime stops.
void spawn(App& app, Options options = {});

// One attempt: open the stream, subscribe once connected, and follow its events until it ends,
// fails, or the session-change counter moves past `seen`.
Outcome connect_and_stream(App& app, const std::string& server, const std::string& token, std::uint64_t seen,
                           std::stop_token stop);

// The delay before the next attempt: doubled after a failure up to 30 seconds, 1 after a clean end.
std::chrono::milliseconds next_delay(std::chrono::milliseconds delay, Outcome outcome);

// Which re-read an event name asks for.
enum class Reread { none, timer, projects };
Reread reread_for(std::string_view event_name);

}  // namespace wrenfield::realtime
