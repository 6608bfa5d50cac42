/*
 * Builds the shared state from the loaded configuration and answers which timer the views should
 * follow. A token in the session slot selects the timer slot; failing that, a mirrored report
 * selects the mirror; failing both, there is no entry. The source is worked out afresh on each
 * call, so the running and held entries switch over as soon as the token or the mirror changes.
 */
#include "state.h"

namespace wrenfield {

std::string_view to_string(Source source) {
  switch (source) {
    case Source::server: return "server";
    case Source::local: return "local";
    case Source::none: return "none";
  }
  return "none";
}

AppState::AppState(const DesktopConfig& config, std::filesystem::path dir, std::shared_ptr<HttpClient> client,
                   std::shared_ptr<Watch<std::uint64_t>> changes, std::shared_ptr<Watch<bool>> restored)
    : http(std::move(client)),
      settings_dir(std::move(dir)),
      app_url(config.app_url),
      session(SessionSlot{config.server_url, std::nullopt, std::nullopt}),
      projects_loaded(false),
      tray_clock_in_icon(config.tray_clock_in_icon),
      away(AwaySlot{config.idle_threshold_min, config.reminders, away::Presence{.present_since = now()}, {}, {}}),
      session_changes(std::move(changes)),
      restore_finished(std::move(restored)),
      menu_bar(config.menu_bar) {}

// The two slots are looked at one after the other, so another thread can outdate the answer before
// the caller uses it.
Source AppState::source() {
  if (session.update([](const SessionSlot& slot) { return slot.token.has_value(); })) return Source::server;
  if (mirror.update([](const std::optional<TimerReport>& report) { return report.has_value(); })) return Source::local;
  return Source::none;
}

namespace {

std::optional<TimeEntry> entry_by_source(AppState& state, bool running) {
  switch (state.source()) {
    case Source::server: {
      auto timer = state.timer.get();
      return running ? timer.entry : timer.held;
    }
    case Source::local: {
      auto mirror = state.mirror.get();
      // The mirror may have been cleared since the source was chosen, so it is checked again on
      // this copy.
      if (!mirror) return std::nullopt;
      const auto& mirrored = running ? mirror->entry : mirror->held;
      if (!mirrored) return std::nullopt;
      return mirrored->to_entry();
    }
    case Source::none: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<TimeEntry> AppState::running_entry() { return entry_by_source(*this, true); }
std::optional<TimeEntry> AppState::held_entry() { return entry_by_source(*this, false); }

void AppState::bump_session_changes() {
  session_changes->modify([](std::uint64_t& count) { ++count; });
}

}  // namespace wrenfield
