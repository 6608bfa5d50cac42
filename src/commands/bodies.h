#pragma once
// The body of every command: each decodes its own arguments, then does its work.

#include "app_handle.h"
#include "commands/arguments.h"
#include "core/json.h"

namespace wrenfield::commands {

using Body = Result<Json>(App&, const Arguments& args);

// Application core.
Body state_get, quit_cmd, desktop_flush_started, desktop_flushed;
// Windows, menu bar and desktop settings.
Body open_app_cmd, toggle_autostart_cmd, desktop_settings_get, desktop_set_menu_bar, desktop_set_open_at_login,
    desktop_set_server_url, desktop_set_tray_clock, desktop_set_idle_threshold, desktop_set_reminders;
// Time away from the desk.
Body away_answer;
// Server session, timer and local mode.
Body auth_sign_in, sign_out_cmd, timer_start, timer_stop, timer_pause, timer_break, timer_resume, desktop_session_get,
    desktop_session_set, desktop_session_clear, desktop_timer_report;
// Claude Code tracker.
Body claude_code_status, claude_code_set_enabled, claude_code_set_merge_gap, claude_code_set_project_folders,
    claude_code_ack, claude_code_pending;

}  // namespace wrenfield::commands
