/*
 * Runs the timer operations against the server and mirrors their answers in the timer slot. Each
 * one copies the credentials, sends its request without holding a lock, then updates the slot in
 * one step and signals the change. The server's answer, not a local guess, supplies the entry
 * shown. A failed request usually leaves the known entry in place and just sets the last error,
 * while a refresh refused with 401 ends the session.
 */
#include "server_sync/timer.h"

#include <algorithm>

#include "server_sync/credentials.h"
#include "server_sync/session.h"

namespace wrenfield::sync {

std::int64_t carried_seconds(const TimeEntry& running, Instant at) {
  // With 600 s carried and a start 90 s ago this gives 690; with a start still ahead it stays 600.
  return running.carried_sec + std::max<std::int64_t>(whole_seconds_between(running.start, at), 0);
}

void start_timer(App& app, const std::string& project, const std::string& description,
                 std::optional<SwitchMode> mode) {
  AppState& state = app.app_state();
  std::optional<Credentials> credentials;
  std::optional<TimeEntry> running;
  {
    // Session lock first, then the timer lock: the documented order.
    auto session = state.session.lock();
    credentials = Credentials::from(state, *session);
    if (!credentials) return;
    running = state.timer.lock()->entry;
  }

  std::int64_t carried = 0;
  // Without a mode, without a running entry, or for a new session, nothing is carried. A restart
  // deletes the running entry first and gives up if that fails, so the old entry isn't left beside
  // a new one; the remaining mode carries the time over.
  if (running && mode && !running->end && *mode != SwitchMode::new_) {
    if (*mode == SwitchMode::restart) {
      if (auto deleted = pb::delete_entry(*credentials->http, credentials->server, credentials->token, running->id);
          !deleted) {
        report_error(app, deleted.error().message);
        return;
      }
    } else {
      carried = carried_seconds(*running, now());
    }
  }

  auto started = pb::timer_start(*credentials->http, credentials->server, credentials->token, project, description,
                                 std::max<std::int64_t>(carried, 0));
  if (started) {
    state.timer.update([&](TimerSlot& slot) {
      slot.entry = started->entry;
      slot.held.reset();
      slot.last_error.reset();
    });
  } else {
    state.timer.update([&](TimerSlot& slot) { slot.last_error = started.error().message; });
  }
  state.changes.bump();
}

void stop_timer(App& app, pb::StopKind kind, std::uint32_t break_minutes) {
  AppState& state = app.app_state();
  auto credentials = Credentials::from(state);
  if (!credentials) return;
  auto stopped = pb::timer_stop(*credentials->http, credentials->server, credentials->token, kind, break_minutes);
  state.timer.update([&](TimerSlot& slot) {
    if (!stopped) {
      slot.last_error = stopped.error().message;
      return;
    }
    slot.entry.reset();
    // After a pause or break the answer's entry becomes the held one, ready to be resumed; a full
    // stop holds nothing.
    slot.held = kind == pb::StopKind::stop ? std::nullopt : stopped->entry;
    slot.last_error.reset();
  });
  state.changes.bump();
}

void resume_timer(App& app) {
  AppState& state = app.app_state();
  auto credentials = Credentials::from(state);
  if (!credentials) return;
  auto resumed = pb::timer_resume(*credentials->http, credentials->server, credentials->token);
  state.timer.update([&](TimerSlot& slot) {
    if (!resumed) {
      slot.last_error = resumed.error().message;
      return;
    }
    slot.entry = resumed->entry;
    slot.held.reset();
    slot.last_error.reset();
  });
  state.changes.bump();
}

void refresh_timer(App& app) {
  AppState& state = app.app_state();
  auto credentials = Credentials::from(state);
  if (!credentials) return;
  auto current = pb::timer_current(*credentials->http, credentials->server, credentials->token);
  // Just this status means the token is no good. Other failures, such as an unreachable server,
  // keep the session. Signing out clears the slot and signals by itself.
  if (!current && current.error().is_status(401)) {
    sign_out(app);
    return;
  }
  state.timer.update([&](TimerSlot& slot) {
    if (!current) {
      slot.last_error = current.error().message;
      return;
    }
    slot.entry = current->entry;
    slot.held = current->held;
    slot.loading = false;
    slot.last_error.reset();
  });
  state.changes.bump();
}

bool discard_time_away(App& app, const away::Question& question, bool then_continue) {
  AppState& state = app.app_state();
  auto credentials = Credentials::from(state);
  if (!credentials) return false;
  const auto running = state.timer.get().entry;
  // The question may be outdated by now: if its entry no longer runs there is nothing to discard,
  // which counts as success.
  if (!running || running->id != question.entry_id) return true;

  // An entry can't end before it starts: away since 12:00 with a start at 12:05 ends it at 12:05
  // with duration 0.
  const Instant end = std::max(question.since, running->start);
  const std::int64_t duration = std::max<std::int64_t>(whole_seconds_between(running->start, end), 0);
  auto ended = pb::end_entry(*credentials->http, credentials->server, credentials->token, running->id, end, duration);
  if (!ended) {
    report_error(app, ended.error().message);
    return false;
  }
  // Unset means no new entry was asked for; otherwise it holds the start's answer or its error.
  std::optional<Result<pb::TimerPair>> started;
  if (then_continue) {
    const Json& record = *ended;
    // Counts up to the discarded time, not to now: 600 s carried, started 10:00, away since 10:20
    // hands on 1800 s. The other details come from the record the server just returned.
    pb::StartRequest next{str(record, "project"), str(record, "description"), carried_seconds(*running, end)};
    next.task = str(record, "task");
    if (auto billable = record.find("billable"); billable != record.end() && billable->is_boolean()) next.billable = billable->get<bool>();
    if (auto rate = record.find("rate"); rate != record.end() && rate->is_number()) next.rate = rate->get<double>();
    started = pb::timer_start(*credentials->http, credentials->server, credentials->token, next);
  }
  state.timer.update([&](TimerSlot& slot) {
    // The old entry has already ended on the server, so it is cleared whether or not the next one
    // started.
    slot.entry.reset();
    slot.held.reset();
    slot.last_error.reset();
    if (!started) return;
    if (*started) slot.entry = (*started)->entry;
    else slot.last_error = started->error().message;
  });
  state.changes.bump();
  return true;
}

void report_error(App& app, const std::string& text) {
  AppState& state = app.app_state();
  state.timer.update([&](TimerSlot& slot) { slot.last_error = text; });
  state.changes.bump();
}

void set_connected(App& app, bool connected) {
  AppState& state = app.app_state();
  // The update reports whether the flag flipped, so the stream's repeated calls while retrying
  // raise no needless change signals.
  const bool changed = state.timer.update([&](TimerSlot& slot) {
    if (slot.connected == connected) return false;
    slot.connected = connected;
    return true;
  });
  if (changed) state.changes.bump();
}

}  // namespace wrenfield::sync
