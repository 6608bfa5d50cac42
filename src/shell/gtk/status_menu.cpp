/*
 * Builds a dbusmenu tree from a list of entries, exports it at kMenuPath and reports a chosen item
 * by its id. Item pointers serve as keys to the ids, and the signal handlers hold a raw pointer to
 * the menu.
 */
#include "shell/gtk/status_menu.h"

#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/server.h>

namespace wrenfield::shell::gtk {

StatusMenu::StatusMenu(const std::vector<TrayMenuItem>& items, std::function<void(const std::string&)> on_choose)
    : server_(dbusmenu_server_new(kMenuPath)), root_(dbusmenu_menuitem_new()), on_choose_(std::move(on_choose)) {
  for (const auto& entry : items) {
    DbusmenuMenuitem* item = dbusmenu_menuitem_new();
    // An empty id makes a separator: its text is ignored and it can't be chosen.
    if (entry.id.empty()) {
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE, DBUSMENU_CLIENT_TYPES_SEPARATOR);
    } else {
      dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, entry.text.c_str());
      ids_[item] = entry.id;
      g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_activated), this);
    }
    dbusmenu_menuitem_child_append(root_, item);
    // The root keeps its own reference, so the pointers in ids_ stay valid while root_ lives.
    g_object_unref(item);
  }
  dbusmenu_server_set_root(server_, root_);
}

StatusMenu::~StatusMenu() {
  // Handlers go first, since an item that outlives the tree could otherwise call into a destroyed
  // menu.
  for (const auto& [item, id] : ids_) g_signal_handlers_disconnect_by_data(item, this);
  g_object_unref(server_);
  g_object_unref(root_);
}

void StatusMenu::on_activated(DbusmenuMenuitem* item, unsigned, void* self) {
  auto* menu = static_cast<StatusMenu*>(self);
  const auto found = menu->ids_.find(item);
  if (found == menu->ids_.end()) return;
  // The callback may remove the menu (menu bar switched off): call it from a copy.
  auto on_choose = menu->on_choose_;
  // Copied as well, because `found` points into the menu.
  const std::string id = found->second;
  on_choose(id);
}

}  // namespace wrenfield::shell::gtk
