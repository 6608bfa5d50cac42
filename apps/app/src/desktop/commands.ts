// The shell's commands as typed functions: the one place the pages name a command, with the
// argument and result records of the contract. Each throws NOT_DESKTOP outside the program.
import { desktopInvoke } from "./bridge.ts";
import type {
  Activity,
  AwayChoice,
  ClaudeCodeStatus,
  DesktopSettings,
  ProjectFolder,
  ReminderSettings,
  SignInInput,
  SignInResult,
  StatePayload,
  SwitchMode,
  TimerReport,
  WindowSession,
} from "./contract.ts";

// The popover.
export const stateGet = () => desktopInvoke<StatePayload>("state_get");
export const authSignIn = (input: SignInInput) => desktopInvoke<SignInResult>("auth_sign_in", { input });
export const signOut = () => desktopInvoke<null>("sign_out_cmd");
export const timerStart = (project: string, description: string, mode: SwitchMode | null = null) =>
  desktopInvoke<null>("timer_start", { project, description, mode });
export const timerStop = () => desktopInvoke<null>("timer_stop");
export const timerPause = () => desktopInvoke<null>("timer_pause");
export const timerBreak = (minutes: number) => desktopInvoke<null>("timer_break", { minutes });
export const timerResume = () => desktopInvoke<null>("timer_resume");
export const openApp = (path?: string) => desktopInvoke<null>("open_app_cmd", path === undefined ? undefined : { path });
export const quit = () => desktopInvoke<null>("quit_cmd");
export const toggleAutostart = () => desktopInvoke<null>("toggle_autostart_cmd");
export const awayAnswer = (choice: AwayChoice) => desktopInvoke<null>("away_answer", { choice });

// The main window: desktop settings, the session handoff, local mode and quitting.
export const desktopSettingsGet = () => desktopInvoke<DesktopSettings>("desktop_settings_get");
export const desktopSetMenuBar = (enabled: boolean) => desktopInvoke<DesktopSettings>("desktop_set_menu_bar", { enabled });
export const desktopSetOpenAtLogin = (enabled: boolean) => desktopInvoke<DesktopSettings>("desktop_set_open_at_login", { enabled });
export const desktopSetIdleThreshold = (minutes: number) => desktopInvoke<DesktopSettings>("desktop_set_idle_threshold", { minutes });
export const desktopSetReminders = (reminders: ReminderSettings) => desktopInvoke<DesktopSettings>("desktop_set_reminders", { reminders });
export const desktopSetTrayClock = (enabled: boolean) => desktopInvoke<DesktopSettings>("desktop_set_tray_clock", { enabled });
export const desktopSetServerUrl = (serverUrl: string) => desktopInvoke<null>("desktop_set_server_url", { serverUrl });
export const desktopSessionGet = () => desktopInvoke<WindowSession | null>("desktop_session_get");
export const desktopSessionSet = (token: string, record: Record<string, unknown>) =>
  desktopInvoke<null>("desktop_session_set", { token, record });
export const desktopSessionClear = () => desktopInvoke<null>("desktop_session_clear");
export const desktopTimerReport = (report: TimerReport) => desktopInvoke<null>("desktop_timer_report", { report });
export const desktopFlushStarted = () => desktopInvoke<null>("desktop_flush_started");
export const desktopFlushed = () => desktopInvoke<null>("desktop_flushed");

// The Claude Code add-on.
export const claudeCodeStatus = () => desktopInvoke<ClaudeCodeStatus>("claude_code_status");
export const claudeCodeSetEnabled = (enabled: boolean) => desktopInvoke<ClaudeCodeStatus>("claude_code_set_enabled", { enabled });
export const claudeCodeSetMergeGap = (minutes: number) => desktopInvoke<ClaudeCodeStatus>("claude_code_set_merge_gap", { minutes });
export const claudeCodeSetProjectFolders = (folders: ProjectFolder[]) =>
  desktopInvoke<ClaudeCodeStatus>("claude_code_set_project_folders", { folders });
export const claudeCodeAck = (ids: string[]) => desktopInvoke<null>("claude_code_ack", { ids });
export const claudeCodePending = () => desktopInvoke<Activity>("claude_code_pending");
