#include "commands/arguments.h"
#include "commands/bodies.h"

namespace wrenfield::commands {

Result<Json> auth_sign_in(App&, const Json& args) {
  auto input = sign_in_input("auth_sign_in", args);
  if (!input) return std::unexpected(input.error());
  return not_available();
}

Result<Json> sign_out_cmd(App&, const Json&) { return not_available(); }

Result<Json> timer_start(App&, const Json& args) {
  auto project = argument<std::string>("timer_start", args, "project");
  if (!project) return std::unexpected(project.error());
  auto description = argument<std::string>("timer_start", args, "description");
  if (!description) return std::unexpected(description.error());
  auto mode = switch_mode("timer_start", args);
  if (!mode) return std::unexpected(mode.error());
  return not_available();
}

Result<Json> timer_stop(App&, const Json&) { return not_available(); }
Result<Json> timer_pause(App&, const Json&) { return not_available(); }

Result<Json> timer_break(App&, const Json& args) {
  auto minutes = argument<std::uint32_t>("timer_break", args, "minutes");
  if (!minutes) return std::unexpected(minutes.error());
  return not_available();
}

Result<Json> timer_resume(App&, const Json&) { return not_available(); }
Result<Json> desktop_session_get(App&, const Json&) { return not_available(); }

Result<Json> desktop_session_set(App&, const Json& args) {
  auto token = argument<std::string>("desktop_session_set", args, "token");
  if (!token) return std::unexpected(token.error());
  auto record = argument<Json>("desktop_session_set", args, "record");
  if (!record) return std::unexpected(record.error());
  return not_available();
}

Result<Json> desktop_session_clear(App&, const Json&) { return not_available(); }

Result<Json> desktop_timer_report(App&, const Json& args) {
  auto object = argument<Json>("desktop_timer_report", args, "report");
  if (!object) return std::unexpected(object.error());
  auto report = TimerReport::read(*object);
  if (!report) return fail(invalid_argument("desktop_timer_report", "report", report.error().message));
  return not_available();
}

}  // namespace wrenfield::commands
