// The list of entries by day, loaded a page of whole days at a time so a large store opens at once.
import { addDays, dayParts, localDay } from "./days.ts";
import type { ExpandedTimeEntry, TimeEntry } from "./records.ts";
import type { TimeEntries } from "./time-entries.ts";

export interface TimelineDay {
  /** The local day, YYYY-MM-DD. */
  day: string;
  /** Newest first. */
  entries: ExpandedTimeEntry[];
}

export interface TimelinePage {
  /** Newest first, whole days only. */
  entries: ExpandedTimeEntry[];
  /** Where the next page ends (its entries start before this instant), or none at the end. */
  next: number | null;
}

/** The local midnight that begins the day of `at`. */
export function startOfLocalDay(at: Date | number): Date {
  const date = new Date(at);
  return new Date(date.getFullYear(), date.getMonth(), date.getDate());
}

/**
 * The entries that start before `before` (all of them when none), newest first: at least
 * `minEntries` when there are that many, then the rest of the last day so no day is cut in two.
 */
export function timelinePage(entries: TimeEntries, before: number | null, minEntries: number): TimelinePage {
  const to = before === null ? undefined : new Date(before);
  const head = entries.list({ to, order: "newest", limit: Math.max(1, minEntries) });
  if (head.length === 0) return { entries: [], next: null };
  const dayStart = startOfLocalDay(head[head.length - 1]!.start);
  const page = entries.list({ from: dayStart, to, order: "newest" });
  const more = entries.list({ to: dayStart, order: "newest", limit: 1 }).length > 0;
  return { entries: page, next: more ? dayStart.getTime() : null };
}

/**
 * The newest whole days holding at least `wanted` entries (that `match`, when given), newest
 * first, and whether there are earlier entries. Each page read costs what it returns, so the
 * newest days of a store of any size come at once.
 */
export function timelineEntries(
  entries: TimeEntries,
  wanted: number,
  match?: (entry: ExpandedTimeEntry) => boolean,
): { entries: ExpandedTimeEntry[]; more: boolean } {
  const found: ExpandedTimeEntry[] = [];
  let before: number | null = null;
  for (;;) {
    const page = timelinePage(entries, before, Math.max(1, wanted - found.length));
    for (const entry of page.entries) if (!match || match(entry)) found.push(entry);
    if (page.next === null) return { entries: found, more: false };
    before = page.next;
    if (found.length >= wanted) return { entries: found, more: true };
  }
}

/** Entries (newest first) grouped by the local day they start on. */
export function groupByDay(entries: readonly ExpandedTimeEntry[]): TimelineDay[] {
  const days: TimelineDay[] = [];
  for (const entry of entries) {
    const day = localDay(entry.start);
    const last = days[days.length - 1];
    if (last && last.day === day) last.entries.push(entry);
    else days.push({ day, entries: [entry] });
  }
  return days;
}

/** An entry's seconds: its duration, or the time it has run so far. */
export function entrySeconds(entry: TimeEntry, now: number): number {
  if (entry.end) return entry.durationSec;
  return Math.max(0, Math.round((now - entry.start.getTime()) / 1000));
}

export function dayTotal(entries: readonly TimeEntry[], now: number): number {
  let total = 0;
  for (const entry of entries) total += entrySeconds(entry, now);
  return total;
}

/** "Today", "Yesterday", or the day written out ("Monday 9 March", with the year when it isn't this year's). */
export function dayHeading(day: string, today: string, locale?: string): string {
  if (day === today) return "Today";
  if (day === addDays(today, -1)) return "Yesterday";
  const { year, monthIndex, day: date } = dayParts(day);
  const at = new Date(2000, monthIndex, date, 12);
  at.setFullYear(year);
  const sameYear = year === dayParts(today).year;
  return at.toLocaleDateString(locale, { weekday: "long", day: "numeric", month: "long", ...(sameYear ? {} : { year: "numeric" }) });
}
