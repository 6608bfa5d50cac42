// Entries written as local wall-clock times of a zone, for the calendar and Insights tests.
import { indexEntries, type EntryDays } from "./entry-days.ts";
import type { TimeEntry } from "./records.ts";
import { TimeZone } from "./zone.ts";

export const BERLIN = TimeZone.of("Europe/Berlin");
export const NEW_YORK = TimeZone.of("America/New_York");
export const UTC = TimeZone.of("UTC");

/** The instant of "YYYY-MM-DD HH:MM" (or "YYYY-MM-DD HH:MM:SS") in the zone. */
export function local(zone: TimeZone, text: string): number {
  const [day, time = "00:00"] = text.split(" ") as [string, string?];
  const [y, m, d] = day.split("-").map(Number) as [number, number, number];
  const [h, min, s = 0] = time.split(":").map(Number) as [number, number, number?];
  return zone.instantOf(Date.UTC(y, m - 1, d, h, min, s));
}

let made = 0;

/** A stopped entry (or a running one when `end` is null) between two local times. */
export function entry(zone: TimeZone, start: string, end: string | null, fields: Partial<TimeEntry> = {}): TimeEntry {
  const startMs = local(zone, start);
  const endMs = end === null ? null : local(zone, end);
  made++;
  return {
    id: `entry${String(made).padStart(10, "0")}`,
    created: new Date(startMs),
    updated: new Date(startMs),
    owner: "",
    project: "",
    task: "",
    description: "",
    start: new Date(startMs),
    end: endMs === null ? null : new Date(endMs),
    durationSec: endMs === null ? 0 : Math.max(0, Math.round((endMs - startMs) / 1000)),
    billable: true,
    rate: 0,
    invoiced: false,
    invoice: "",
    source: "web",
    clientRef: "",
    hold: "",
    breakUntil: null,
    carriedSec: 0,
    ...fields,
  };
}

/** Index of entries given as [start, end] local times. */
export function daysOf(zone: TimeZone, spans: readonly (readonly [string, string | null])[]): EntryDays {
  return indexEntries(
    spans.map(([start, end]) => entry(zone, start, end)),
    zone,
  );
}

export const minutes = (n: number) => n * 60;
