#include "shell/gtk/x_errors.h"

#include <gdk/gdkx.h>

#include <fmt/format.h>

#include "core/report.h"

namespace wrenfield::shell::gtk {
namespace {

// An X error outside GDK's own traps: logged, and the process goes on. GDK installs its
// handler only while a trap is pushed and puts this one back when the last is popped.
int log_and_survive(Display* display, XErrorEvent* event) {
  char text[160] = {};
  XGetErrorText(display, event->error_code, text, sizeof text - 1);
  report("an X request failed",
         fmt::format("{} (request {}.{}, serial {})", text, event->request_code, event->minor_code, event->serial));
  return 0;
}

}  // namespace

void survive_x_errors() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return;
  XSetErrorHandler(log_and_survive);
}

}  // namespace wrenfield::shell::gtk
