#include "commands/bodies.h"
#include "popover.h"

namespace wrenfield::commands {

Result<Json> state_get(App& app, const Json&) { return popover::snapshot(app); }

Result<Json> quit_cmd(App& app, const Json&) {
  app.shell.request_exit(0);
  return Json(nullptr);
}

}  // namespace wrenfield::commands
