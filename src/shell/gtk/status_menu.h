#pragma once
// The menu-bar item's menu, exported with dbusmenu beside the StatusNotifierItem.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "shell/shell.h"

typedef struct _DbusmenuServer DbusmenuServer;
typedef struct _DbusmenuMenuitem DbusmenuMenuitem;

namespace wrenfield::shell::gtk {

inline constexpr const char* kMenuPath = "/MenuBar";

class StatusMenu {
 public:
  // Main thread. `on_choose` receives the chosen item's id.
  StatusMenu(const std::vector<TrayMenuItem>& items, std::function<void(const std::string&)> on_choose);
  ~StatusMenu();
  StatusMenu(const StatusMenu&) = delete;
  StatusMenu& operator=(const StatusMenu&) = delete;

 private:
  static void on_activated(DbusmenuMenuitem* item, unsigned timestamp, void* self);

  DbusmenuServer* server_;
  DbusmenuMenuitem* root_;
  std::map<DbusmenuMenuitem*, std::string> ids_;
  std::function<void(const std::string&)> on_choose_;
};

}  // namespace wrenfield::shell::gtk
