#pragma once
// X errors are logged and survived: a request the X server refuses (a menu too wide to allocate,
// a window that went away) must never end the program.

namespace wrenfield::shell::gtk {

// Main thread, once, after GTK has opened the display. Does nothing off X11.
void survive_x_errors();

}  // namespace wrenfield::shell::gtk
