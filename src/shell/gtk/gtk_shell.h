#pragma once
// The Linux window shell: GTK 3 windows with WebKitGTK views on the program's own pages, the
// menu-bar item as a StatusNotifierItem, single instance over a Unix socket, XDG autostart.

#include <memory>

#include "shell/shell.h"

namespace wrenfield::shell {

// Main thread, before anything else touches GTK. When another copy already runs, asks it to
// show its window and ends this process with status 0; without a display, ends it with 1.
std::unique_ptr<Shell> make_gtk_shell(int argc, char** argv);

}  // namespace wrenfield::shell
