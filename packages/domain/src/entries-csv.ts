// The range's entries as CSV, for people who bill or keep their own sheets.
import { formatHms } from "./durations.ts";
import type { EntryDays } from "./entry-days.ts";
import type { Range } from "./insights.ts";
import type { TimeEntry } from "./records.ts";
import { entrySeconds } from "./timeline.ts";
import { HOUR_MS, MINUTE_MS, type TimeZone } from "./zone.ts";

export const CSV_HEADER = ["Date", "Start", "End", "Duration", "Project", "Client", "Task", "Description", "Billable"];

export interface CsvNames {
  project(id: string): string | undefined;
  /** The client's name of a project. */
  client(projectId: string): string | undefined;
  task(id: string): string | undefined;
}

/**
 * One line per entry that starts in the range, oldest first: the local day, start and end
 * ("HH:MM", the end with its day when it is another), the duration (H:MM:SS, to now while
 * running), names, and "yes" or "no". Lines end with CRLF.
 */
export function entriesCsv(days: EntryDays, range: Range, now: number, names: CsvNames): string {
  const zone = days.zone;
  const lines = [CSV_HEADER.join(",")];
  for (const entry of entriesStartingIn(days.entries, range)) {
    const start = entry.start.getTime();
    const day = zone.dayKey(start);
    const end = entry.end === null ? "" : endText(zone, entry.end.getTime(), day);
    const cells = [
      day,
      clockTime(zone, start),
      end,
      formatHms(entrySeconds(entry, now)),
      csvCell(names.project(entry.project)),
      csvCell(entry.project ? names.client(entry.project) : ""),
      csvCell(entry.task ? names.task(entry.task) : ""),
      csvCell(entry.description),
      entry.billable ? "yes" : "no",
    ];
    lines.push(cells.join(","));
  }
  return lines.join("\r\n") + "\r\n";
}

function entriesStartingIn(entries: readonly TimeEntry[], range: Range): TimeEntry[] {
  let lo = 0;
  let hi = entries.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (entries[mid]!.start.getTime() < range.from) lo = mid + 1;
    else hi = mid;
  }
  const picked: TimeEntry[] = [];
  for (let i = lo; i < entries.length && entries[i]!.start.getTime() < range.to; i++) picked.push(entries[i]!);
  return picked;
}

function clockTime(zone: TimeZone, ms: number): string {
  const wall = zone.wall(ms);
  const ofDay = wall - Math.floor(wall / 86_400_000) * 86_400_000;
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${pad(Math.floor(ofDay / HOUR_MS))}:${pad(Math.floor((ofDay % HOUR_MS) / MINUTE_MS))}`;
}

function endText(zone: TimeZone, ms: number, startDay: string): string {
  const day = zone.dayKey(ms);
  return day === startDay ? clockTime(zone, ms) : `${day} ${clockTime(zone, ms)}`;
}

/**
 * A text cell: quoted when it holds a separator, a quote or a line break, and kept from being
 * read as a formula by a spreadsheet (descriptions can come from elsewhere, such as Claude Code).
 */
export function csvCell(value: string | undefined): string {
  let cell = value ?? "";
  if (/^[=+\-@\t\r]/.test(cell)) cell = `'${cell}`;
  return /[",\r\n]/.test(cell) ? `"${cell.replaceAll('"', '""')}"` : cell;
}
