// The words of the session screen, in one place so they can be read against each other.
import { formatDurationShort, formatHms } from "./durations.ts";
import { BREAK_MODE_TEXT, type BreakMode, type FocusPlan } from "./focus-plan.ts";
import type { SwitchMode } from "./time-entries.ts";

export type SessionState = "running" | "paused" | "idle";
export type Tone = "sun" | "mars" | "teal";

export const MISC_PROJECT_NAME = "misc.";
export const MISC_TASK_TITLE = "Focus session";
export const MISC_START_LABEL = "Start records a Focus session in misc.";
export const NOTE_PLACEHOLDER = "What are you working on?";

export const START_FAILED = "Couldn't start the timer.";
export const PAUSE_FAILED = "Couldn't pause.";
export const RESUME_FAILED = "Couldn't resume.";
export const STOP_FAILED = "Couldn't stop the timer.";
export const ASSIGN_FAILED = "Couldn't add the session to it.";
export const SWITCH_FAILED = "Couldn't switch the session.";

export const PRESETS: ReadonlyArray<{ minutes: number; label: string }> = [
  { minutes: 30, label: "30" },
  { minutes: 45, label: "45" },
  { minutes: 60, label: "1 hr" },
];

/** The line under the presets, while idle or while running without a plan. */
export function presetsHelp(state: SessionState, mode: BreakMode): string {
  const lead = state === "running" ? "Or make it a Pomodoro: a focus block from now, then " : "Start, or pick a focus block in minutes with ";
  return `${lead}${BREAK_MODE_TEXT[mode]}.`;
}

export interface StatusLine {
  text: string;
  tone: Tone | null;
}

/** The line above the clock. */
export function statusLine(state: SessionState, plan: FocusPlan | null, focusLeftSec: number | null, breakLeftSec: number | null): StatusLine {
  if (state === "running") {
    if (plan && focusLeftSec !== null) {
      return focusLeftSec > 0 ? { text: `T-minus ${formatHms(focusLeftSec)}`, tone: "sun" } : { text: "Time for a break", tone: "mars" };
    }
    return { text: "In session", tone: "sun" };
  }
  if (state === "paused") {
    if (breakLeftSec !== null && breakLeftSec <= 0) return { text: "Break's over", tone: "mars" };
    if (breakLeftSec !== null) return { text: `Break · ${formatHms(breakLeftSec)} left`, tone: "teal" };
    return { text: "Hold", tone: "sun" };
  }
  return { text: "", tone: null };
}

export const PROMPT_TITLE = "Add this session to a task or project?";
export const PROMPT_EMPTY = "No tasks or projects yet. Create one below.";
export const PROMPT_CREATE = "Create a task/project for this session";
export const PROMPT_CREATE_HINT = "Name it, and this session is added to it.";
export const PROMPT_CREATE_BUTTON = "Create and add";
export const PROMPT_KEEP = "Keep as Misc.";

/** The prompt's description; `seconds` is the entry's session seconds, none when unknown. */
export function promptDescription(ended: boolean, seconds: number | null): string {
  if (ended) return `Recorded ${formatHms(seconds ?? 0)} as a Misc. session. Add it to something, or keep it as it is.`;
  const so = seconds === null ? "the time so far" : formatHms(seconds);
  return `Paused at ${so} as a Misc. session. Add it to something, and it carries on there when you resume.`;
}

export const SWITCH_TITLE = "Switch the session?";

/** What a switch moves to: "Task (Project)", the task, or the project. */
export function targetLabel(projectName: string, taskTitle: string): string {
  if (taskTitle && projectName) return `${taskTitle} (${projectName})`;
  return taskTitle || projectName;
}

export function switchDescription(target: string, sessionSeconds: number): string {
  return `This session is recording. Move to ${target}, and the ${formatDurationShort(sessionSeconds)} so far…`;
}

export const SWITCH_CHOICES: ReadonlyArray<{ mode: SwitchMode; title: string; hint: string }> = [
  { mode: "restart", title: "Restart the timer", hint: "Drop the time recorded so far and start over at 00:00 on the new task or project." },
  { mode: "carry", title: "Record both", hint: "Keep the time so far where it is, and carry the session on here as a second recording. The clock keeps counting." },
  { mode: "new", title: "Stop and start new", hint: "Finish this session as it is and begin a fresh one, from 00:00, on the new task or project." },
];

export const DETAILS_SHOW = "Session details";
export const DETAILS_HIDE = "Hide the session's details";
export const PAUSED_PICKER_HINT = "Resume the session to change its project or task.";
export const NO_NOTE = "No note";
export const NOTE_ADD = "Add a note…";

export function detailsHeading(state: SessionState): string {
  return state === "paused" ? "Paused session" : "This session";
}

/** The label of the details' second figure: when it started, or how long it has been paused. */
export function sinceLabel(state: SessionState, carriedSec: number): string {
  if (state === "paused") return "Paused for";
  return carriedSec > 0 ? "Resumed" : "Started";
}
