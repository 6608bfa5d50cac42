#pragma once
// The signed-in timer: start, switch, pause, break, resume and stop against the server, the
// refresh, and the two setters other modules call. Outcomes show only through the timer slot.

#include <cstdint>
#include <optional>
#include <string>

#include "app_handle.h"
#include "domain.h"
#include "server_sync/pb/pb.h"

namespace wrenfield::sync {

// Every operation here: any thread but the main one; nothing happens without a token.
void start_timer(App& app, const std::string& project, const std::string& description,
                 std::optional<SwitchMode> mode);
void stop_timer(App& app, pb::StopKind kind, std::uint32_t break_minutes = 0);
void resume_timer(App& app);
// A refused token (401) signs out.
void refresh_timer(App& app);
// Ends the running entry at the start of the time away and, with `then_continue`, starts its next
// entry now, carrying the session's seconds as a resume does. False when the entry could not be
// changed (the failure shows as the last error); the start's own failure leaves it ended.
bool discard_time_away(App& app, const away::Question& question, bool then_continue);

// Any thread.
void report_error(App& app, const std::string& text);
void set_connected(App& app, bool connected);

// The seconds a "carry" switch hands on: the entry's carried seconds plus its whole elapsed
// seconds, a start in the future counting as none.
std::int64_t carried_seconds(const TimeEntry& running, Instant now);

}  // namespace wrenfield::sync
