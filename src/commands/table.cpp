/*
 * Looks up a page's command by name, runs its body on the thread its row names, and sends the
 * body's result back as the reply. A main-thread command is called directly and replies before
 * handle returns; a task is handed to the app's runtime and replies later. Both paths build
 * Arguments from the row's name and the invocation's args, so the bodies are written alike. A
 * command can be reached only through its row in the table.
 */
#include "commands/table.h"

#include "commands/arguments.h"
#include "commands/bodies.h"
#include "core/report.h"

namespace wrenfield::commands {

// The list is built on the first call and later calls share it, so references and iterators into
// it stay valid.
const std::vector<Command>& table() {
  using enum RunsOn;
  // The tracker's commands wait for its lock while a pass holds it, so they run as tasks to
  // keep the windows responsive.
  static const std::vector<Command> commands = {
      {"state_get", main_thread, state_get},
      {"auth_sign_in", task, auth_sign_in},
      {"sign_out_cmd", main_thread, sign_out_cmd},
      {"timer_start", task, timer_start},
      {"timer_stop", task, timer_stop},
      {"timer_pause", task, timer_pause},
      {"timer_break", task, timer_break},
      {"timer_resume", task, timer_resume},
      {"open_app_cmd", main_thread, open_app_cmd},
      {"quit_cmd", main_thread, quit_cmd},
      {"desktop_flush_started", main_thread, desktop_flush_started},
      {"desktop_flushed", main_thread, desktop_flushed},
      {"toggle_autostart_cmd", main_thread, toggle_autostart_cmd},
      {"desktop_settings_get", main_thread, desktop_settings_get},
      {"desktop_set_menu_bar", main_thread, desktop_set_menu_bar},
      {"desktop_set_open_at_login", main_thread, desktop_set_open_at_login},
      {"desktop_set_server_url", main_thread, desktop_set_server_url},
      {"desktop_set_idle_threshold", main_thread, desktop_set_idle_threshold},
      {"desktop_set_reminders", main_thread, desktop_set_reminders},
      {"away_answer", task, away_answer},
      {"desktop_set_tray_clock", main_thread, desktop_set_tray_clock},
      {"desktop_session_get", task, desktop_session_get},
      {"desktop_session_set", main_thread, desktop_session_set},
      {"desktop_session_clear", main_thread, desktop_session_clear},
      {"desktop_timer_report", main_thread, desktop_timer_report},
      {"claude_code_status", task, claude_code_status},
      {"claude_code_set_enabled", task, claude_code_set_enabled},
      {"claude_code_set_merge_gap", task, claude_code_set_merge_gap},
      {"claude_code_set_project_folders", task, claude_code_set_project_folders},
      {"claude_code_ack", task, claude_code_ack},
      {"claude_code_pending", task, claude_code_pending},
  };
  return commands;
}

void handle(App& app, shell::Invocation invocation) {
  const auto& commands = table();
  // Names must match exactly. The search stops at the first match, so a second row with the same
  // name would never run.
  const auto found = std::ranges::find(commands, invocation.command, &Command::name);
  if (found == commands.end()) {
    invocation.reply(fail(ErrorKind::not_found, "command {} not found", invocation.command));
    return;
  }
  if (found->runs_on == RunsOn::main_thread) {
    invocation.reply(found->call(app, Arguments(found->name, invocation.args)));
    return;
  }
  // handle returns before the task ends, so the task owns the invocation and a copy of the row.
  // The app is held by reference and has to outlive the task.
  app.runtime.spawn([&app, command = *found, invocation = std::move(invocation)] {
    try {
      // A failure the body returns is replied here like a success; only a thrown exception reaches
      // the catch.
      invocation.reply(command.call(app, Arguments(command.name, invocation.args)));
    } catch (const std::exception& error) {
      // The page's promise must settle even when a body fails unexpectedly.
      report(fmt::format("the command {} failed", invocation.command), error.what());
      invocation.reply(fail("{}", error.what()));
    }
  });
}

}  // namespace wrenfield::commands
