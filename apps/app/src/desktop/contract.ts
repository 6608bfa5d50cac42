// The records that cross the bridge between the shell and the pages.

export type Hold = "" | "pause" | "break";
export type DataSource = "server" | "local" | "none";
export type SwitchMode = "restart" | "carry" | "new";

export interface TimeEntry {
  id: string;
  project: string;
  description: string;
  start: string;
  end: string | null;
  projectName: string | null;
  projectColor: number;
  clientName: string | null;
  taskTitle: string | null;
  hold: Hold;
  breakUntil: string | null;
  carriedSec: number;
}

export interface PayloadProject {
  id: string;
  name: string;
  client: string;
  clientName: string | null;
  archived: boolean;
}

/** The question about time away from the desk, while its running entry is the one shown. */
export interface AwayQuestion {
  entryId: string;
  since: string;
  until: string;
}

/** The person's answer to it: keep the time, or discard it and go on or stop. */
export type AwayChoice = "keep" | "discard_continue" | "discard_stop";

export interface StatePayload {
  signedIn: boolean;
  email: string | null;
  source: DataSource;
  entry: TimeEntry | null;
  held: TimeEntry | null;
  projects: PayloadProject[];
  projectsLoaded: boolean;
  connected: boolean;
  loading: boolean;
  lastError: string | null;
  appUrl: string;
  serverUrl: string;
  autostartEnabled: boolean;
  away: AwayQuestion | null;
}

export interface MirrorEntry {
  id: string;
  description: string;
  start: string;
  end: string | null;
  projectId: string;
  projectName: string;
  projectColor: number;
  clientName: string;
  taskTitle: string;
  hold: Hold;
  breakUntil: string | null;
  carriedSec: number;
}

export interface MirrorProject {
  id: string;
  name: string;
  color: number;
  clientName: string;
}

export interface TimerReport {
  mode: "local" | "account";
  entry: MirrorEntry | null;
  held: MirrorEntry | null;
  projects: MirrorProject[];
}

export interface SignInInput {
  email: string;
  password: string;
  serverUrl: string;
}

/** Sign-in never rejects: a refusal comes back as `error`, the text to show under the form. */
export type SignInResult = { ok: true } | { ok: false; error: string };

export interface WindowSession {
  token: string;
  record: { collectionName: "users"; email: string; id: string };
}

export type TimerCommand =
  | { action: "start"; projectId: string; description: string; mode?: SwitchMode }
  | { action: "stop" }
  | { action: "pause" }
  | { action: "break"; minutes: number }
  | { action: "resume" }
  | { action: "discard"; entryId: string; since: string; then: "continue" | "stop" };

export interface ReminderSettings {
  enabled: boolean;
  afterMin: number;
  /** 1 Monday to 7 Sunday. */
  days: number[];
  /** Working hours, "HH:MM" in local time. */
  from: string;
  to: string;
}

export interface DesktopSettings {
  menuBar: boolean;
  openAtLogin: boolean;
  serverUrl: string;
  version: string;
  /** The running clock drawn into the menu-bar icon, for panels that show no title beside it. */
  trayClockInIcon: boolean;
  /** Minutes without input before a running session asks about the time away; 0 is off. */
  idleThresholdMin: number;
  reminders: ReminderSettings;
}

export interface ActivityBlock {
  id: string;
  op: "upsert" | "remove";
  repoKey: string;
  repoName: string;
  projectId: string;
  start: string;
  end: string;
  description: string;
  previousDescription: string | null;
  prompts: number;
}

export interface Activity {
  blocks: ActivityBlock[];
}

export interface RepoStatus {
  key: string;
  name: string;
  projectId: string;
  trackedSec7d: number;
  lastActivity: string | null;
  entryIds: string[];
}

export interface ClaudeCodeStatus {
  enabled: boolean;
  mergeGapMin: number;
  projectsDir: string;
  projectsDirFound: boolean;
  folders: Record<string, string>;
  repos: RepoStatus[];
}

export interface ProjectFolder {
  projectId: string;
  path: string;
}
