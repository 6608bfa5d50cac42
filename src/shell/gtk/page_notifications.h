#pragma once
// The pages' desktop notifications (task reminders), sent to the desktop's notification service
// (org.freedesktop.Notifications on the session bus); a click on one brings its window forward.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace wrenfield::shell::gtk {

// Main thread. Shows `notification` for `window`; its click runs the page's own handler and
// presents the window. Failures are reported on standard error. Returns true: the notification
// is always taken, so WebKit never tries a way of its own.
bool show_page_notification(WebKitNotification* notification, GtkWidget* window);

}  // namespace wrenfield::shell::gtk
