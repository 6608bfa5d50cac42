#include "shell/gtk/x_errors.h"

#include <gdk/gdkx.h>

#include <fmt/format.h>

#include "core/report.h"

namespace wrenfield::shell::gtk {
namespace {

XErrorHandler gdk_handler = nullptr;

int log_and_forward(Display* display, XErrorEvent* event) {
  char text[160] = {};
  XGetErrorText(display, event->error_code, text, sizeof text - 1);
  report("an X request failed",
         fmt::format("{} (request {}.{}, serial {})", text, event->request_code, event->minor_code, event->serial));
  // GDK's handler files the error under the innermost trap: its own around a call that expects
  // errors, else the outer one pushed below, so it never takes the process down.
  return gdk_handler ? gdk_handler(display, event) : 0;
}

}  // namespace

void survive_x_errors() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return;
  // A trap that is never popped: GDK ends the process on an error that no trap covers.
  gdk_x11_display_error_trap_push(display);
  gdk_handler = XSetErrorHandler(log_and_forward);
}

}  // namespace wrenfield::shell::gtk
