// Insights: the ranges, the focus profile by hour and part of the day, break time and the
// focus-break ratio, and the time per project or client.
import { twelveMonthsBack } from "./day-totals.ts";
import { formatDurationShort } from "./durations.ts";
import type { EntryDays } from "./entry-days.ts";
import type { TimeEntry } from "./records.ts";
import { HELD_LIMIT_MS } from "./time-entries.ts";
import type { TimeZone } from "./zone.ts";

export type InsightsRangeKey = "7d" | "30d" | "12m";

export const INSIGHTS_RANGES: readonly { key: InsightsRangeKey; label: string }[] = [
  { key: "7d", label: "7 days" },
  { key: "30d", label: "30 days" },
  { key: "12m", label: "12 months" },
];
export const DEFAULT_INSIGHTS_RANGE: InsightsRangeKey = "30d";

export interface Range {
  /** Milliseconds since the epoch; `to` is excluded. */
  from: number;
  to: number;
}

/** From the start of the day six days ago, 29 days ago, or twelve months back, to now. */
export function insightsRange(key: InsightsRangeKey, zone: TimeZone, now: number): Range {
  if (key === "12m") return { from: twelveMonthsBack(zone, now), to: now };
  const back = key === "7d" ? 6 : 29;
  return { from: zone.dayStart(zone.dayNumber(now) - back), to: now };
}

export type PartKey = "night" | "morning" | "afternoon" | "evening";

export const PARTS_OF_DAY: readonly { key: PartKey; label: string; fromHour: number; toHour: number }[] = [
  { key: "night", label: "Night", fromHour: 0, toHour: 6 },
  { key: "morning", label: "Morning", fromHour: 6, toHour: 12 },
  { key: "afternoon", label: "Afternoon", fromHour: 12, toHour: 18 },
  { key: "evening", label: "Evening", fromHour: 18, toHour: 24 },
];

export interface PartOfDay {
  key: PartKey;
  label: string;
  /** Average seconds per active day. */
  seconds: number;
  /** 0 to 4: ⌈part / largest part × 4⌉. */
  level: number;
}

export interface FocusProfile {
  /** Average seconds per active day in each local hour, 0 to 23. */
  hours: number[];
  parts: PartOfDay[];
  /** Whole seconds tracked in the range. */
  totalSeconds: number;
  /** Days with any time in the range. */
  activeDays: number;
}

/** When in the day time was tracked over the range, averaged over the days that have any. */
export function focusProfile(days: EntryDays, range: Range, now: number): FocusProfile {
  const zone = days.zone;
  const sums = new Float64Array(24);
  let totalMs = 0;
  let activeDays = 0;
  if (range.to > range.from) {
    const last = zone.dayNumber(range.to - 1);
    for (let day = zone.dayNumber(range.from); day <= last; day++) {
      const ms = days.measure(day, now, range.from, range.to, sums);
      if (ms > 0) activeDays++;
      totalMs += ms;
    }
  }
  const hours = Array.from(sums, (ms) => (activeDays === 0 ? 0 : Math.round(ms / 1000 / activeDays)));
  const partSeconds = PARTS_OF_DAY.map((part) => hours.slice(part.fromHour, part.toHour).reduce((a, b) => a + b, 0));
  const largest = Math.max(...partSeconds);
  const parts = PARTS_OF_DAY.map((part, i) => ({
    key: part.key,
    label: part.label,
    seconds: partSeconds[i]!,
    level: largest > 0 ? Math.ceil((partSeconds[i]! / largest) * 4) : 0,
  }));
  return { hours, parts, totalSeconds: Math.round(totalMs / 1000), activeDays };
}

/** A part's or an hour's average: "<1m" for less than a minute, else the short form. */
export function averageText(seconds: number): string {
  return seconds > 0 && seconds < 60 ? "<1m" : formatDurationShort(seconds);
}

/** "09:00–10:00". */
export function hourSpan(hour: number): string {
  const pad = (h: number) => `${String(h % 24).padStart(2, "0")}:00`;
  return `${pad(hour)}–${pad(hour + 1)}`;
}

export const NO_FOCUS = "No focus in this range";

/** The busiest hour (the earliest of equals), or none when nothing was tracked. */
export function peakHour(profile: FocusProfile): number | null {
  if (profile.totalSeconds === 0) return null;
  let peak = 0;
  profile.hours.forEach((seconds, hour) => {
    if (seconds > profile.hours[peak]!) peak = hour;
  });
  return peak;
}

/** The hour chart's caption: "Peak · 14:00–15:00 · 45m on average", without "Peak · " once an hour is picked. */
export function hourCaption(profile: FocusProfile, picked: number | null): string {
  const peak = peakHour(profile);
  if (peak === null) return NO_FOCUS;
  const hour = picked ?? peak;
  const text = `${hourSpan(hour)} · ${averageText(profile.hours[hour]!)} on average`;
  return picked === null ? `Peak · ${text}` : text;
}

/**
 * Seconds of breaks within the range: the gap between an entry and the entry that resumed it
 * (the later entry of its carry chain, started at most 12 hours after it ended), and for a
 * session still held with nothing after it, the time from its end to now, for 12 hours at most.
 */
export function breakTime(days: EntryDays, range: Range, now: number): number {
  const { from, to } = range;
  if (!(to > from)) return 0;
  let ms = 0;
  const add = (start: number, end: number) => {
    const clippedStart = Math.max(start, from);
    const clippedEnd = Math.min(end, to);
    if (clippedEnd > clippedStart) ms += clippedEnd - clippedStart;
  };
  const carried = days.carried;
  for (let i = firstStartingAfter(carried, from); i < carried.length; i++) {
    const resumed = carried[i]!;
    const resumedAt = resumed.start.getTime();
    if (resumedAt > to + HELD_LIMIT_MS) break;
    const previous = days.resumedFrom(resumed);
    if (previous) add(previous.end!.getTime(), resumedAt);
  }
  for (const held of days.held) {
    const endedAt = held.end!.getTime();
    if (now < endedAt || now - endedAt > HELD_LIMIT_MS) continue;
    if (!startsAtOrAfter(days.entries, endedAt, held)) add(endedAt, now);
  }
  return Math.round(ms / 1000);
}

/** The index of the first entry of a by-start list that starts after `ms`. */
function firstStartingAfter(list: readonly TimeEntry[], ms: number): number {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (list[mid]!.start.getTime() <= ms) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** Whether an entry other than `except` starts at or after `ms`. */
function startsAtOrAfter(list: readonly TimeEntry[], ms: number, except: TimeEntry): boolean {
  for (let i = firstStartingAfter(list, ms - 1); i < list.length; i++) if (list[i] !== except) return true;
  return false;
}

export interface FocusBreakRatio {
  focusSeconds: number;
  breakSeconds: number;
  /** Whole percentages adding up to 100, or both 0 when nothing was tracked. */
  focusShare: number;
  breakShare: number;
  /** "80% focus, 20% breaks". */
  text: string;
}

export function focusBreakRatio(focusSeconds: number, breakSeconds: number): FocusBreakRatio {
  const sum = focusSeconds + breakSeconds;
  const focusShare = sum > 0 ? Math.round((focusSeconds / sum) * 100) : 0;
  const breakShare = sum > 0 ? 100 - focusShare : 0;
  return { focusSeconds, breakSeconds, focusShare, breakShare, text: `${focusShare}% focus, ${breakShare}% breaks` };
}

export interface ShareRow {
  key: string;
  seconds: number;
  /** Whole percent of the range's total. */
  share: number;
}

/**
 * The range's time per project, or per group of projects (a client) when `groupOf` is given,
 * largest first. Whole days are summed from the index.
 */
export function timeShares(days: EntryDays, range: Range, now: number, groupOf: (projectId: string) => string = (id) => id): { rows: ShareRow[]; totalSeconds: number } {
  const zone = days.zone;
  const byProject = new Map<string, number>();
  if (range.to > range.from) {
    const last = zone.dayNumber(range.to - 1);
    for (let day = zone.dayNumber(range.from); day <= last; day++) days.addByProject(day, now, range.from, range.to, byProject);
  }
  const sums = new Map<string, number>();
  let totalMs = 0;
  for (const [project, ms] of byProject) {
    const key = groupOf(project);
    sums.set(key, (sums.get(key) ?? 0) + ms);
    totalMs += ms;
  }
  const rows = [...sums]
    .map(([key, ms]) => ({ key, seconds: Math.round(ms / 1000), share: totalMs > 0 ? Math.round((ms / totalMs) * 100) : 0 }))
    .filter((row) => row.seconds > 0)
    .sort((a, b) => b.seconds - a.seconds || a.key.localeCompare(b.key));
  return { rows, totalSeconds: Math.round(totalMs / 1000) };
}
