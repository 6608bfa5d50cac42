#include "commands/bodies.h"
#include "popover.h"
#include "quit.h"

namespace wrenfield::commands {

Result<Json> state_get(App& app, const Json&) { return popover::snapshot(app); }

Result<Json> quit_cmd(App& app, const Json&) {
  quit::request(app);
  return Json(nullptr);
}

Result<Json> desktop_flush_started(App& app, const Json&) {
  quit::flush_started(app);
  return Json(nullptr);
}

Result<Json> desktop_flushed(App& app, const Json&) {
  quit::flushed(app);
  return Json(nullptr);
}

}  // namespace wrenfield::commands
