import { formatHms } from "./durations.ts";
import { isObject } from "./fields.ts";
import type { TimeEntry } from "./records.ts";

export const PLAN_KEY = "wrenfield.session.plan";
export const SETTINGS_KEY = "wrenfield.pomodoro.settings";
export const FOCUS_MINUTES_OFFERED: readonly number[] = [30, 45, 60];
export const DEFAULT_BREAK_MINUTES = 15;
/** A fixed break that ended longer ago than this no longer resumes by itself. */
export const RESUME_GRACE_SEC = 120;

export interface FocusPlan {
  focusSec: number;
  breakSec: number;
  /** Focus blocks finished so far. */
  completed: number;
  /** Milliseconds since the epoch the current block counts from; none: from the running entry's start. */
  from: number | null;
}

export type BreakMode = "fixed" | "manual";

export interface FocusSettings {
  breakMode: BreakMode;
}

export const BREAK_MODE_TEXT: Record<BreakMode, string> = {
  fixed: "a 15-minute break, then the next block",
  manual: "a break until you resume",
};

/** The part of local storage the plan uses. */
export type PlanStorage = Pick<Storage, "getItem" | "setItem" | "removeItem">;

function parse(text: string | null): unknown {
  if (text === null) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

export function readPlan(storage: PlanStorage | null): FocusPlan | null {
  let raw: unknown = null;
  try {
    raw = parse(storage?.getItem(PLAN_KEY) ?? null);
  } catch {
    return null;
  }
  if (!isObject(raw) || typeof raw.focusSec !== "number" || typeof raw.breakSec !== "number") return null;
  if (!Number.isFinite(raw.focusSec) || !Number.isFinite(raw.breakSec)) return null;
  return {
    focusSec: raw.focusSec,
    breakSec: raw.breakSec,
    completed: typeof raw.completed === "number" && Number.isFinite(raw.completed) ? raw.completed : 0,
    from: typeof raw.from === "number" && Number.isFinite(raw.from) ? raw.from : null,
  };
}

export function writePlan(storage: PlanStorage | null, plan: FocusPlan | null): void {
  try {
    if (plan) storage?.setItem(PLAN_KEY, JSON.stringify(plan));
    else storage?.removeItem(PLAN_KEY);
  } catch {
    // The plan then lives only as long as the page.
  }
}

export function readFocusSettings(storage: PlanStorage | null): FocusSettings {
  let raw: unknown = null;
  try {
    raw = parse(storage?.getItem(SETTINGS_KEY) ?? null);
  } catch {
    raw = null;
  }
  return { breakMode: isObject(raw) && raw.breakMode === "manual" ? "manual" : "fixed" };
}

export function writeFocusSettings(storage: PlanStorage | null, settings: FocusSettings): void {
  try {
    storage?.setItem(SETTINGS_KEY, JSON.stringify(settings));
  } catch {
    // The settings then last as long as the page.
  }
}

export function newPlan(focusMinutes: number, from: number | null): FocusPlan {
  return { focusSec: focusMinutes * 60, breakSec: DEFAULT_BREAK_MINUTES * 60, completed: 0, from };
}

/** Seconds of the focus block still to go; none without a plan or a running entry. */
export function focusLeft(plan: FocusPlan | null, running: TimeEntry | null, now: number): number | null {
  if (!plan || !running || running.end !== null) return null;
  const since = Math.max(plan.from ?? -Infinity, running.start.getTime());
  return plan.focusSec - Math.round((now - since) / 1000);
}

/** Seconds of the break still to go (negative once it is over); none unless the held entry is on a break. */
export function breakLeft(held: TimeEntry | null, now: number): number | null {
  if (!held || held.hold !== "break" || !held.breakUntil) return null;
  return Math.round((held.breakUntil.getTime() - now) / 1000);
}

export type Turn = { kind: "break"; minutes: number } | { kind: "pause" } | { kind: "resume" } | { kind: "over" };

/** What the session should do next under the plan, if anything. */
export function focusTurn(
  plan: FocusPlan | null,
  settings: FocusSettings,
  running: TimeEntry | null,
  held: TimeEntry | null,
  now: number,
): Turn | null {
  if (!plan) return null;
  if (running) {
    const left = focusLeft(plan, running, now);
    if (left === null || left > 0) return null;
    return settings.breakMode === "fixed" ? { kind: "break", minutes: plan.breakSec / 60 } : { kind: "pause" };
  }
  const left = breakLeft(held, now);
  if (left === null || left > 0 || settings.breakMode !== "fixed") return null;
  return -left <= RESUME_GRACE_SEC ? { kind: "resume" } : { kind: "over" };
}

export interface SessionStatus {
  status: string;
  /** The line about the next turn, or none. */
  turnLine: string | null;
}

/** The session screen's status and turn line. */
export function sessionStatus(
  running: TimeEntry | null,
  held: TimeEntry | null,
  plan: FocusPlan | null,
  breakLeftSec: number | null,
  focusLeftSec: number | null,
): SessionStatus {
  if (running) {
    if (!plan) return { status: "In session", turnLine: null };
    const status = `In session · ${Math.round(plan.focusSec / 60)} min focus`;
    if (focusLeftSec === null) return { status, turnLine: null };
    return { status, turnLine: focusLeftSec > 0 ? `${formatHms(focusLeftSec)} until the break` : "Time for a break" };
  }
  if (held && (held.hold === "break" || plan)) {
    if (breakLeftSec === null) return { status: "On break", turnLine: null };
    if (breakLeftSec > 0) return { status: "On break", turnLine: `Break · ${formatHms(breakLeftSec)} left` };
    return { status: "Break's over", turnLine: `Break over by ${formatHms(-breakLeftSec)}` };
  }
  if (held) return { status: "Paused", turnLine: null };
  return { status: "Ready", turnLine: null };
}

/** Whether the break is over or the focus block has run out. */
export function turnDue(breakLeftSec: number | null, focusLeftSec: number | null): boolean {
  return (breakLeftSec !== null && breakLeftSec <= 0) || (focusLeftSec !== null && focusLeftSec <= 0);
}

/** How far the focus block has gone, 0 to 1; 0 without a plan or a running entry. */
export function focusProgress(plan: FocusPlan | null, focusLeftSec: number | null): number {
  if (!plan || focusLeftSec === null || plan.focusSec <= 0) return 0;
  return Math.min(1, Math.max(0, 1 - focusLeftSec / plan.focusSec));
}
