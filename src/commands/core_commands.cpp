/*
 * Answers state_get with the popover's snapshot and passes the three quitting commands to the quit
 * module, each replying null once its call returns.
 */
#include "commands/bodies.h"
#include "windows/popover.h"
#include "windows/quit.h"

namespace wrenfield::commands {

Result<Json> state_get(App& app, const Arguments&) { return popover::snapshot(app); }

Result<Json> quit_cmd(App& app, const Arguments&) {
  quit::request(app);
  return Json(nullptr);
}

Result<Json> desktop_flush_started(App& app, const Arguments&) {
  quit::flush_started(app);
  return Json(nullptr);
}

Result<Json> desktop_flushed(App& app, const Arguments&) {
  quit::flushed(app);
  return Json(nullptr);
}

}  // namespace wrenfield::commands
