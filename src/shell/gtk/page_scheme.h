#pragma once
// Serves the embedded page assets under wrenfield://app/ from memory, with content types and
// the content security policy as a response header. Never touches the file system.

#include "shell/gtk/compat.h"

namespace wrenfield::shell::gtk {

// Main thread, once per web context, before any view loads a page.
void register_page_scheme(WebKitWebContext* context);

}  // namespace wrenfield::shell::gtk
