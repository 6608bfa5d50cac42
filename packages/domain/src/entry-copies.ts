// Entries made from other entries: a duplicate, and a deleted entry put back by Undo.
import type { ExpandedTimeEntry, TimeEntry } from "./records.ts";
import type { TimeEntries } from "./time-entries.ts";

/** A new ended entry with the same project, task, description, times and billing. */
export function duplicateEntry(entries: TimeEntries, entry: TimeEntry, now: number): ExpandedTimeEntry {
  return entries.create({
    project: entry.project,
    task: entry.task,
    description: entry.description,
    start: entry.start,
    end: entry.end ?? new Date(Math.max(now, entry.start.getTime())),
    billable: entry.billable,
    rate: entry.rate,
  });
}

/** Puts a deleted entry back under its own id, with the fields a plain create leaves at their defaults. */
export function restoreEntry(entries: TimeEntries, entry: TimeEntry): ExpandedTimeEntry {
  entries.create({
    id: entry.id,
    project: entry.project,
    task: entry.task,
    description: entry.description,
    start: entry.start,
    end: entry.end,
    billable: entry.billable,
    rate: entry.rate,
    source: entry.source,
    clientRef: entry.clientRef,
  });
  return entries.update(entry.id, {
    invoiced: entry.invoiced,
    invoice: entry.invoice,
    hold: entry.hold,
    breakUntil: entry.breakUntil,
    carriedSec: entry.carriedSec,
  });
}
