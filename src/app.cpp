/*
 * Assembles the desktop program and runs it until its event loop ends. Handlers for commands and a
 * second instance are registered first, then set-up prepares folders, settings, shared state and
 * windows, and the event loop starts last. Trouble with closing folders or setting bad settings
 * aside is reported and start-up goes on, while an error passed up by TRY ends it with status 1.
 */
#include "app.h"

#include <algorithm>
#include <cstdlib>

#include "away/away.h"
#include "background_tasks.h"
#include "claude_code/tracker.h"
#include "commands/table.h"
#include "config.h"
#include "core/atomic_file.h"
#include "core/report.h"
#include "server_sync/pb/http_client.h"
#include "windows/main_window.h"
#include "windows/popover.h"
#include "windows/tray.h"

namespace wrenfield {
AppState& App::app_state() const {
  if (!state) {
    report("internal error", "the shared state was read before set-up registered it");
    std::abort();
  }
  return *state;
}

Result<> set_up(App& app) {
  const AppFolders folders = TRY(app.shell.app_folders());
  for (const auto& folder : {folders.settings, folders.state}) {
    if (auto created = create_private_dir(folder); !created) report("couldn't close a folder to other users", created.error());
  }
  move_earlier_files(folders);
  // A settings file that does not read whole is kept aside before anything can overwrite it.
  auto set_aside = prepare_settings(folders.settings);
  if (!set_aside) report("couldn't set the broken settings.json aside", set_aside.error());
  const DesktopConfig config = load_config(folders.settings);

  if (!app.tracker) {
    app.tracker =
        claude_code::make_claude_code_state(folders, config.claude_code, claude_code::TrackerEnvironment::from_process());
  }
  auto session_changes = std::make_shared<Watch<std::uint64_t>>(0);
  auto restore_finished = std::make_shared<Watch<bool>>(false);
  // A state already on the App is kept, and follow_state is then not called here, so whoever
  // supplied it must call it.
  if (!app.state) {
    app.state = std::make_shared<AppState>(config, folders.settings, std::make_shared<HttpClient>(),
                                           std::move(session_changes), std::move(restore_finished));
    follow_state(app);
  }
  // Three outcomes: a file was set aside, setting it aside failed, or there was nothing to do and
  // no notice is set. This comes before any window is opened.
  if (set_aside && *set_aside) {
    app.state->settings_notice.set((*set_aside)->notice());
  } else if (!set_aside) {
    app.state->settings_notice.set(fmt::format("Some settings couldn't be read: {}", set_aside.error().message));
  }

  // The --background argument counts only with the menu-bar item; without it the main window is
  // shown regardless.
  if (config.menu_bar) {
    TRY(tray::install(app));
    TRY(popover::ensure(app));
    const auto args = app.shell.process_args();
    if (std::ranges::find(args, "--background") != args.end()) {
      main_window::ensure_hidden(app);
    } else {
      main_window::show(app);
    }
  } else {
    main_window::show(app);
  }

  // Needs the state registered above, because app_state aborts without it.
  away::watch(app);
  start_background_tasks(app);
  return {};
}

void follow_state(App& app) {
  tray::follow_state(app);
  popover::follow_state(app);
  main_window::follow_session(app);
}

shell::EventReply on_run_event(App& app, const shell::RunEvent& event) {
  switch (event.kind) {
    case shell::RunEvent::Kind::reopen:
      main_window::show(app);
      break;
    case shell::RunEvent::Kind::exit_requested:
      // With the menu bar on, a request without an exit code is refused and the program stays
      // running; one that carries a code goes through.
      if (!event.exit_code && app.app_state().menu_bar.load()) return shell::EventReply::prevent;
      break;
    case shell::RunEvent::Kind::other:
      break;
  }
  return shell::EventReply::proceed;
}

int run(shell::Shell& shell, Runtime& runtime) {
  // The handlers below hold this local by reference, so it has to outlive the event loop.
  App app{shell, runtime, nullptr, nullptr};
  shell.set_second_instance_handler([&app] { main_window::show(app); });
  shell.set_command_handler([&app](shell::Invocation invocation) { commands::handle(app, std::move(invocation)); });
  if (auto ready = set_up(app); !ready) {
    std::fprintf(stderr, "error building wrenfield: %s\n", ready.error().message.c_str());
    return 1;
  }
  const int status = shell.run([&app](const shell::RunEvent& event) { return on_run_event(app, event); });
  // Stopped while app still exists, since the background tasks were started with a reference to
  // it.
  runtime.stop();
  return status;
}

}  // namespace wrenfield
