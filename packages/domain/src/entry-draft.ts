// The entry editor's rules: reading typed days and times, moving the end by a typed duration,
// snapping to the grid, and refusing what the store would accept but a person never means.
import { isDay, localDay } from "./days.ts";
import { parseDuration, roundToGrid } from "./durations.ts";
import type { Target } from "./picker.ts";
import type { TimeEntry } from "./records.ts";

export const START_INVALID = "Enter the start as a date and a time, such as 9:30.";
export const END_INVALID = "Enter the end as a date and a time, such as 17:45.";
export const END_REQUIRED = "Enter an end: only the running entry can be left open.";
export const END_BEFORE_START = "The end is before the start.";
export const START_IN_FUTURE = "A running entry can't start in the future.";
export const DURATION_INVALID = "Couldn't read that duration: try 1h30, 90, 1,5 or 1:05.";
export const overlapsRunning = (since: string) => `This overlaps the running entry, which started at ${since}.`;

/** The snapping grids offered, in minutes. */
export const GRID_MINUTES: readonly number[] = [1, 5, 15];

/** What the editor's fields hold, as typed. */
export interface EntryDraft {
  description: string;
  target: Target;
  billable: boolean;
  startDay: string;
  startTime: string;
  endDay: string;
  /** Empty leaves the end open, which only the running entry may. */
  endTime: string;
}

export interface DraftContext {
  /** The entry being edited, or none for a new one. */
  editing: TimeEntry | null;
  /** The store's running entry, if any. */
  running: TimeEntry | null;
  now: number;
  locale?: string;
}

export type DraftField = "start" | "end" | "duration";
export type DraftResult = { ok: true; start: Date; end: Date | null } | { ok: false; field: DraftField; error: string };

export interface TimeOfDay {
  hours: number;
  minutes: number;
}

const CLOCK = /^(\d{1,2})(?:[:.h](\d{2}))?(?::(\d{2}))?$/;
const PACKED = /^(\d{1,2})(\d{2})$/;
const MERIDIEM = /(a|p)\.?m?\.?$/;

/** Reads "9", "09:30", "9.30", "930", "9h30", "2pm" or "2:30 PM"; none for anything else. */
export function parseTimeOfDay(input: string): TimeOfDay | null {
  let text = input.trim().toLowerCase().replace(/\s+/g, "");
  if (text === "") return null;
  const meridiem = MERIDIEM.exec(text);
  if (meridiem) text = text.slice(0, meridiem.index);
  const match = CLOCK.exec(text) ?? PACKED.exec(text);
  if (!match) return null;
  let hours = Number(match[1]);
  const minutes = Number(match[2] ?? "0");
  if (minutes >= 60) return null;
  if (meridiem) {
    if (hours < 1 || hours > 12) return null;
    hours = (hours % 12) + (meridiem[1] === "p" ? 12 : 0);
  }
  return hours < 24 ? { hours, minutes } : null;
}

/** A local time of day as the locale writes it with hours and minutes ("14:05", "2:05 PM"). */
export function formatTimeOfDay(at: Date, locale?: string): string {
  return at.toLocaleTimeString(locale, { hour: "numeric", minute: "2-digit" });
}

/** The instant of a local day and a typed time; none when either can't be read. */
export function atLocalTime(day: string, time: string): Date | null {
  if (!isDay(day)) return null;
  const clock = parseTimeOfDay(time);
  if (!clock) return null;
  const [year, month, date] = day.split("-").map(Number) as [number, number, number];
  const at = new Date(2000, month - 1, date, clock.hours, clock.minutes);
  at.setFullYear(year, month - 1, date);
  return at;
}

/** The fields of an instant: its local day and its time of day. */
export function dayAndTime(at: Date, locale?: string): { day: string; time: string } {
  return { day: localDay(at), time: formatTimeOfDay(at, locale) };
}

export function draftOf(entry: Pick<TimeEntry, "description" | "project" | "task" | "billable" | "start" | "end">, locale?: string): EntryDraft {
  const start = dayAndTime(entry.start, locale);
  const end = entry.end ? dayAndTime(entry.end, locale) : { day: start.day, time: "" };
  return {
    description: entry.description,
    target: { project: entry.project, task: entry.task },
    billable: entry.billable,
    startDay: start.day,
    startTime: start.time,
    endDay: end.day,
    endTime: end.time,
  };
}

/** The typed day and time moved to the nearest point of the grid, as the fields show them; none when unreadable. */
export function snapTime(day: string, time: string, gridMinutes: number, locale?: string): { day: string; time: string } | null {
  const at = atLocalTime(day, time);
  return at ? dayAndTime(roundToGrid(at, gridMinutes), locale) : null;
}

const HOURS_THEN_MINUTES = /^\s*(\d+)\s*h\s*(\d{1,2})\s*$/i;

/**
 * A typed duration in seconds, or none: the duration reader, plus "1h30" for an hour and a half
 * (minutes written after the hours without their unit), which people type and it leaves out.
 */
export function readTypedDuration(text: string): number | null {
  const short = HOURS_THEN_MINUTES.exec(text);
  return parseDuration(short ? `${short[1]}h ${short[2]}m` : text);
}

/** The end fields a typed duration gives from the draft's start; an error text when either can't be read. */
export function endAfterDuration(
  draft: Pick<EntryDraft, "startDay" | "startTime">,
  duration: string,
  gridMinutes: number,
  locale?: string,
): { day: string; time: string } | { error: string } {
  const start = atLocalTime(draft.startDay, draft.startTime);
  if (!start) return { error: START_INVALID };
  const seconds = readTypedDuration(duration);
  if (seconds === null) return { error: DURATION_INVALID };
  return dayAndTime(roundToGrid(new Date(start.getTime() + seconds * 1000), gridMinutes), locale);
}

/**
 * The instant a field stands for. A field left as the entry's own value shows keeps the stored
 * instant, seconds and all, so saving an untouched entry changes nothing.
 */
function fieldInstant(day: string, time: string, original: Date | null, locale?: string): Date | null {
  if (original) {
    const shown = dayAndTime(original, locale);
    if (shown.day === day && shown.time === time.trim()) return original;
  }
  return atLocalTime(day, time);
}

/** The start and end the draft stands for, or the first thing wrong with it. */
export function resolveDraft(draft: EntryDraft, context: DraftContext): DraftResult {
  const { editing, running, now, locale } = context;
  const start = fieldInstant(draft.startDay, draft.startTime, editing?.start ?? null, locale);
  if (!start) return { ok: false, field: "start", error: START_INVALID };
  const isRunning = editing !== null && running !== null && editing.id === running.id;
  if (draft.endTime.trim() === "") {
    if (!isRunning) return { ok: false, field: "end", error: END_REQUIRED };
    if (start.getTime() > now) return { ok: false, field: "start", error: START_IN_FUTURE };
    return { ok: true, start, end: null };
  }
  const end = fieldInstant(draft.endDay || draft.startDay, draft.endTime, editing?.end ?? null, locale);
  if (!end) return { ok: false, field: "end", error: END_INVALID };
  if (end.getTime() < start.getTime()) return { ok: false, field: "end", error: END_BEFORE_START };
  if (running && !isRunning && end.getTime() > running.start.getTime()) {
    return { ok: false, field: "end", error: overlapsRunning(formatTimeOfDay(running.start, locale)) };
  }
  return { ok: true, start, end };
}
