#include "commands/arguments.h"
#include "commands/bodies.h"
#include "commands/relay.h"
#include "windows/popover.h"
#include "server_sync/session.h"
#include "server_sync/timer.h"
#include "windows/tray.h"
#include "server_sync/window_session.h"

namespace wrenfield::commands {
namespace {

constexpr std::uint32_t kLongestBreakMinutes = 240;

// Runs the signed-in operation, relays to the window in local mode, or does nothing.
template <typename Server>
Result<Json> by_source(App& app, const TimerCommand& relayed, Server&& on_server) {
  switch (app.app_state().source()) {
    case Source::server: on_server(); break;
    case Source::local: relay_to_window(app, relayed); break;
    case Source::none: break;
  }
  return Json(nullptr);
}

}  // namespace

Result<Json> auth_sign_in(App& app, const Json& args) {
  auto input = sign_in_input("auth_sign_in", args);
  if (!input) return std::unexpected(input.error());
  return sync::sign_in(app, *input);
}

Result<Json> sign_out_cmd(App& app, const Json&) {
  sync::sign_out(app);
  return Json(nullptr);
}

Result<Json> timer_start(App& app, const Json& args) {
  auto project = argument<std::string>("timer_start", args, "project");
  if (!project) return std::unexpected(project.error());
  auto description = argument<std::string>("timer_start", args, "description");
  if (!description) return std::unexpected(description.error());
  auto mode = switch_mode("timer_start", args);
  if (!mode) return std::unexpected(mode.error());
  const TimerCommand relayed{TimerCommand::Action::start, *project, *description, *mode, 0};
  return by_source(app, relayed, [&] { sync::start_timer(app, *project, *description, *mode); });
}

Result<Json> timer_stop(App& app, const Json&) {
  return by_source(app, {TimerCommand::Action::stop}, [&] { sync::stop_timer(app, pb::StopKind::stop); });
}

Result<Json> timer_pause(App& app, const Json&) {
  return by_source(app, {TimerCommand::Action::pause}, [&] { sync::stop_timer(app, pb::StopKind::pause); });
}

Result<Json> timer_break(App& app, const Json& args) {
  auto minutes = argument<std::uint32_t>("timer_break", args, "minutes",
                                         fmt::format("whole minutes; a break is 1 to {} minutes", kLongestBreakMinutes));
  if (!minutes) return std::unexpected(minutes.error());
  if (*minutes < 1 || *minutes > kLongestBreakMinutes) return Json(nullptr);
  const TimerCommand relayed{TimerCommand::Action::break_, {}, {}, std::nullopt, *minutes};
  return by_source(app, relayed, [&] { sync::stop_timer(app, pb::StopKind::break_, *minutes); });
}

Result<Json> timer_resume(App& app, const Json&) {
  return by_source(app, {TimerCommand::Action::resume}, [&] { sync::resume_timer(app); });
}

Result<Json> desktop_session_get(App& app, const Json&) {
  app.app_state().restore_finished->wait_until([](bool restored) { return restored; }, app.runtime.stop_token());
  return window_session::session(app).value_or(Json(nullptr));
}

Result<Json> desktop_session_set(App& app, const Json& args) {
  auto token = argument<std::string>("desktop_session_set", args, "token");
  if (!token) return std::unexpected(token.error());
  auto record = argument<Json>("desktop_session_set", args, "record");
  if (!record) return std::unexpected(record.error());
  window_session::adopt(app, *token, *record);
  return Json(nullptr);
}

Result<Json> desktop_session_clear(App& app, const Json&) {
  window_session::clear(app);
  return Json(nullptr);
}

Result<Json> desktop_timer_report(App& app, const Json& args) {
  auto object = argument<Json>("desktop_timer_report", args, "report");
  if (!object) return std::unexpected(object.error());
  auto report = TimerReport::read(*object);
  if (!report) return fail(invalid_argument("desktop_timer_report", "report", report.error().message));
  app.app_state().mirror.set(std::move(*report));
  tray::render_title(app);
  popover::push_state(app);
  return Json(nullptr);
}

}  // namespace wrenfield::commands
