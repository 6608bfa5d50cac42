// The calendar's month view: six Monday-first weeks around the month.
import { formatDurationClock } from "./durations.ts";
import type { EntryDays } from "./entry-days.ts";
import type { TimeEntry } from "./records.ts";
import { entrySeconds } from "./timeline.ts";
import { dayKeyOf, DAY_MS, mondayIndex } from "./zone.ts";

/** Entries listed in a day cell before "+N more". */
export const MONTH_CELL_LINES = 3;
export const NO_DESCRIPTION = "No description";

export interface MonthLine {
  entry: TimeEntry;
  seconds: number;
  /** The description, or the project's name, or "No description". */
  label: string;
  /** The description, or the project's name, or "No description", then " · " and the duration as 1:05. */
  text: string;
}

export interface MonthCell {
  day: string;
  dayNumber: number;
  dayOfMonth: number;
  inMonth: boolean;
  today: boolean;
  /** Entries that start on the day, whole (running ones up to now). */
  count: number;
  seconds: number;
  lines: MonthLine[];
  /** "+2 more", or "". */
  more: string;
}

/** What a list calls an entry: its description, else its project's name, else "No description". */
export function entryLabel(entry: TimeEntry, projectName?: (id: string) => string | undefined): string {
  const description = entry.description.trim();
  if (description) return description;
  const name = entry.project ? projectName?.(entry.project)?.trim() : "";
  return name || NO_DESCRIPTION;
}

/** Six weeks of seven cells, from the Monday on or before the month's first day. */
export function monthGrid(
  days: EntryDays,
  year: number,
  monthIndex: number,
  now: number,
  projectName?: (id: string) => string | undefined,
): MonthCell[][] {
  const first = Math.round(Date.UTC(year, monthIndex, 1) / DAY_MS);
  const monday = first - mondayIndex(first);
  const today = days.zone.dayNumber(now);
  const weeks: MonthCell[][] = [];
  for (let week = 0; week < 6; week++) {
    const cells: MonthCell[] = [];
    for (let weekday = 0; weekday < 7; weekday++) {
      const dayNumber = monday + week * 7 + weekday;
      const date = new Date(dayNumber * DAY_MS);
      const entries = days.startingOn(dayNumber);
      const lines = entries.map((entry) => {
        const seconds = entrySeconds(entry, now);
        const label = entryLabel(entry, projectName);
        return { entry, seconds, label, text: `${label} · ${formatDurationClock(seconds)}` };
      });
      cells.push({
        day: dayKeyOf(dayNumber),
        dayNumber,
        dayOfMonth: date.getUTCDate(),
        inMonth: date.getUTCMonth() === monthIndex && date.getUTCFullYear() === year,
        today: dayNumber === today,
        count: entries.length,
        seconds: lines.reduce((sum, line) => sum + line.seconds, 0),
        lines: lines.slice(0, MONTH_CELL_LINES),
        more: entries.length > MONTH_CELL_LINES ? `+${entries.length - MONTH_CELL_LINES} more` : "",
      });
    }
    weeks.push(cells);
  }
  return weeks;
}
