#pragma once
// Where the keyboard focus is, as far as one of the program's windows is concerned: on the
// window, on a popup of its own (a drop-down or menu of its page), or elsewhere.

#include <gtk/gtk.h>

namespace wrenfield::shell::gtk {

// Main thread. Whether the focus is on `window` itself, as GTK or the X server sees it.
bool focus_is_within(GtkWindow* window);

// Main thread. A shown popup window that belongs to `window` (transient for it, or attached to
// one of its widgets), or nullptr.
GtkWindow* open_popup_of(GtkWindow* window);

}  // namespace wrenfield::shell::gtk
