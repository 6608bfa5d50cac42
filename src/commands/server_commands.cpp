/*
 * Carries out the sign-in, timer and window-session commands, decoding the arguments before
 * anything is changed. The timer commands share by_source, which acts on the server, relays to the
 * main window or does nothing, depending on the app's current source. Its reply is null in all
 * three cases, so it does not tell the caller whether a timer changed.
 */
#include "commands/arguments.h"
#include "commands/bodies.h"
#include "commands/relay.h"
#include "server_sync/session.h"
#include "server_sync/timer.h"
#include "server_sync/window_session.h"
#include "windows/main_window.h"

namespace wrenfield::commands {
namespace {

constexpr std::uint32_t kLongestBreakMinutes = 240;

// Runs the signed-in operation, relays to the window in local mode, or does nothing.
template <typename Server>
Result<Json> by_source(App& app, const TimerCommand& relayed, Server&& on_server) {
  // The source is read once for each command, so a command goes to one side only, even if the
  // source changes meanwhile.
  switch (app.app_state().source()) {
    case Source::server: on_server(); break;
    case Source::local: relay_to_window(app, relayed); break;
    case Source::none: break;
  }
  return Json(nullptr);
}

}  // namespace

Result<Json> auth_sign_in(App& app, const Arguments& args) {
  const auto input = TRY(sign_in_input(args));
  // The reload goes through the shell's dispatch instead of running wherever sign_in calls back.
  // Both lambdas capture only `app`, as `input` is gone once this function returns.
  return sync::sign_in(app, input, [&app] { app.shell.dispatch([&app] { main_window::reload_for_server_change(app); }); });
}

Result<Json> sign_out_cmd(App& app, const Arguments&) {
  sync::sign_out(app);
  return Json(nullptr);
}

Result<Json> timer_start(App& app, const Arguments& args) {
  const auto project = TRY(args.get<std::string>("project"));
  const auto description = TRY(args.get<std::string>("description"));
  const auto mode = TRY(switch_mode(args));
  const TimerCommand relayed{TimerCommand::Action::start, project, description, mode, 0};
  return by_source(app, relayed, [&] { sync::start_timer(app, project, description, mode); });
}

Result<Json> timer_stop(App& app, const Arguments&) {
  return by_source(app, {TimerCommand::Action::stop}, [&] { sync::stop_timer(app, pb::StopKind::stop); });
}

Result<Json> timer_pause(App& app, const Arguments&) {
  return by_source(app, {TimerCommand::Action::pause}, [&] { sync::stop_timer(app, pb::StopKind::pause); });
}

Result<Json> timer_break(App& app, const Arguments& args) {
  const auto minutes =
      TRY(args.get<std::uint32_t>("minutes", fmt::format("whole minutes; a break is 1 to {} minutes", kLongestBreakMinutes)));
  // A number that does not decode is rejected above with the range in its text. Whole numbers
  // outside the range get null and nothing is stopped: 0 and 241 end here, 1 and 240 go on.
  if (minutes < 1 || minutes > kLongestBreakMinutes) return Json(nullptr);
  const TimerCommand relayed{TimerCommand::Action::break_, {}, {}, std::nullopt, minutes};
  return by_source(app, relayed, [&] { sync::stop_timer(app, pb::StopKind::break_, minutes); });
}

Result<Json> timer_resume(App& app, const Arguments&) {
  return by_source(app, {TimerCommand::Action::resume}, [&] { sync::resume_timer(app); });
}

Result<Json> desktop_session_get(App& app, const Arguments&) {
  // Blocks its thread until the restore has finished, or the runtime is stopping; a page asking
  // earlier could be told null while its session was still being restored.
  app.app_state().restore_finished->wait_until([](bool restored) { return restored; }, app.runtime.stop_token());
  return window_session::session(app).value_or(Json(nullptr));
}

Result<Json> desktop_session_set(App& app, const Arguments& args) {
  const auto token = TRY(args.get<std::string>("token"));
  const auto record = TRY(args.get<Json>("record"));
  // Reached only with both arguments decoded, so a call lacking the record does not adopt the
  // token alone.
  window_session::adopt(app, token, record);
  return Json(nullptr);
}

Result<Json> desktop_session_clear(App& app, const Arguments&) {
  window_session::clear(app);
  return Json(nullptr);
}

Result<Json> desktop_timer_report(App& app, const Arguments& args) {
  auto report = TimerReport::read(TRY(args.get<Json>("report")));
  if (!report) return fail(args.invalid("report", report.error().message));
  AppState& state = app.app_state();
  // The report is stored before the bump, so that whoever is woken by the change finds the new
  // one.
  state.mirror.set(std::move(*report));
  state.changes.bump();
  return Json(nullptr);
}

}  // namespace wrenfield::commands
