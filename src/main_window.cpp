/*
 * Builds, shows and hides the one window labelled kLabel through the shell; show and ensure_hidden
 * ask the shell whether it exists before they call create.
 */
#include "main_window.h"

#include "core/report.h"

namespace wrenfield::main_window {

Result<> create(App& app, bool visible) {
  shell::WindowOptions options;
  options.label = kLabel;
  options.page = "index.html";
  options.title = "Wrenfield";
  options.width = 1280;
  options.height = 820;
  options.min_width = 960;
  options.min_height = 640;
  options.center = true;
  options.visible = visible;
  return app.shell.create_window(options);
}

void show(App& app) {
  // Undoes the accessory policy that hide sets; it stays regular even if creation then fails.
  app.shell.set_activation_policy(shell::ActivationPolicy::regular);
  if (!app.shell.window_exists(kLabel)) {
    if (auto created = create(app, true); !created) {
      report("couldn't create the main window", created.error());
      return;
    }
  }
  (void)app.shell.show_window(kLabel);
  (void)app.shell.unminimize_window(kLabel);
  (void)app.shell.focus_window(kLabel);
}

void hide(App& app) {
  if (app.shell.window_exists(kLabel)) (void)app.shell.hide_window(kLabel);
  app.shell.set_activation_policy(shell::ActivationPolicy::accessory);
}

void ensure_hidden(App& app) {
  if (!app.shell.window_exists(kLabel)) {
    if (auto created = create(app, false); !created) {
      report("couldn't create the main window", created.error());
      return;
    }
  }
  // Needed for a freshly created window too, because hide also sets the accessory policy, which
  // create leaves alone.
  hide(app);
}

}  // namespace wrenfield::main_window
