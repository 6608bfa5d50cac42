/*
 * Answers who holds the keyboard focus by asking GTK first and the X server second. GTK may call a
 * window inactive while X still has the focus on a window inside it, so x_focus_inside climbs from
 * the focused X window towards the root, looking for the toplevel.
 */
#include "shell/gtk/focus.h"

#include <gdk/gdkx.h>

namespace wrenfield::shell::gtk {
namespace {

// Whether the X input focus is `toplevel` or a window inside it (GDK focuses a child of its own).
bool x_focus_inside(GdkWindow* toplevel) {
  GdkDisplay* display = gdk_window_get_display(toplevel);
  if (!GDK_IS_X11_DISPLAY(display) || !GDK_IS_X11_WINDOW(toplevel)) return false;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  const ::Window target = GDK_WINDOW_XID(toplevel);
  ::Window focus = 0;
  int revert = 0;
  // The answer may be None or PointerRoot, which are not windows; the loop's condition stops at
  // both.
  XGetInputFocus(xdisplay, &focus, &revert);
  // A bounded walk up: X windows nest only a few levels deep.
  for (int depth = 0; depth < 16 && focus > PointerRoot; ++depth) {
    if (focus == target) return true;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(xdisplay, focus, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    // Reaching the root means that the focus lies in another window's tree.
    if (parent == root) return false;
    focus = parent;
  }
  return false;
}

}  // namespace

bool focus_is_within(GtkWindow* window) {
  if (gtk_window_is_active(window)) return true;
  // Null until the widget has been realized, so a window not yet shown has no focus.
  GdkWindow* toplevel = gtk_widget_get_window(GTK_WIDGET(window));
  return toplevel && gtk_widget_get_visible(GTK_WIDGET(window)) && x_focus_inside(toplevel);
}

GtkWindow* open_popup_of(GtkWindow* window) {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = toplevels; item && !found; item = item->next) {
    auto* candidate = GTK_WINDOW(item->data);
    if (candidate == window || !gtk_widget_get_visible(GTK_WIDGET(candidate))) continue;
    GtkWidget* attached = gtk_window_get_attached_to(candidate);
    const bool attached_here = attached && gtk_widget_get_toplevel(attached) == GTK_WIDGET(window);
    if (gtk_window_get_transient_for(candidate) == window || attached_here) found = candidate;
  }
  // The list belongs to the caller, the windows in it don't: only the list is freed.
  g_list_free(toplevels);
  return found;
}

}  // namespace wrenfield::shell::gtk
