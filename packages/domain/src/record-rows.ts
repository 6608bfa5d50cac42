// The readers of records.ts for the rows of a stored page (stored-format.ts): the same rules, field
// for field, reading by position instead of by name, with instants as milliseconds. Loading a
// hundred thousand records this way builds each once, in the reader's own shape. A test holds
// every reader here to its twin in records.ts.
import { flag, instant, int, num, text, texts } from "./fields.ts";
import {
  clampColor,
  readChecklist,
  readHeadings,
  readHold,
  type Client,
  type CollectionName,
  type Project,
  type RecordOf,
  type Task,
  type TimeEntry,
} from "./records.ts";
import { readRepeatRule } from "./repeat.ts";

/** An instant stored as milliseconds (or, from another writer, as any form `instant` reads). */
const at = (value: unknown): Date | null => (typeof value === "number" ? new Date(value) : instant(value));
const stamp = (value: unknown): Date => at(value) ?? new Date(0);

type Row = readonly unknown[];

function clientRow(r: Row): Client {
  return {
    id: text(r[0]),
    created: stamp(r[1]),
    updated: stamp(r[2]),
    owner: text(r[3]),
    name: text(r[4]),
    email: text(r[5]),
    company: text(r[6]),
    address: text(r[7]),
    phone: text(r[8]),
    currency: text(r[9]) || "USD",
    defaultRate: num(r[10]),
    notes: text(r[11]),
    archived: flag(r[12]),
    clientRef: text(r[13]),
  };
}

function projectRow(r: Row): Project {
  return {
    id: text(r[0]),
    created: stamp(r[1]),
    updated: stamp(r[2]),
    owner: text(r[3]),
    client: text(r[4]),
    name: text(r[5]),
    code: text(r[6]),
    color: clampColor(r[7]),
    rate: num(r[8]),
    billable: flag(r[9]),
    budgetHours: num(r[10]),
    status: text(r[11]) || "active",
    archived: flag(r[12]),
    autoInvoice: flag(r[13]),
    autoInvoiceDay: int(r[14]),
    localPath: text(r[15]),
    headings: readHeadings(r[16]),
    when: text(r[17]),
    evening: flag(r[18]),
    dueDate: text(r[19]),
    notes: text(r[20]),
    tags: texts(r[21]),
    completedAt: at(r[22]),
    canceled: flag(r[23]),
    clientRef: text(r[24]),
  };
}

function timeEntryRow(r: Row): TimeEntry {
  return {
    id: text(r[0]),
    created: stamp(r[1]),
    updated: stamp(r[2]),
    owner: text(r[3]),
    project: text(r[4]),
    task: text(r[5]),
    description: text(r[6]),
    start: stamp(r[7]),
    end: at(r[8]),
    durationSec: int(r[9]),
    billable: flag(r[10]),
    rate: num(r[11]),
    invoiced: flag(r[12]),
    invoice: text(r[13]),
    source: text(r[14]) || "mobile",
    clientRef: text(r[15]),
    hold: readHold(r[16]),
    breakUntil: at(r[17]),
    carriedSec: int(r[18]),
  };
}

function taskRow(r: Row): Task {
  return {
    id: text(r[0]),
    created: stamp(r[1]),
    updated: stamp(r[2]),
    owner: text(r[3]),
    project: text(r[4]),
    client: text(r[5]),
    heading: text(r[6]),
    title: text(r[7]),
    notes: text(r[8]),
    done: flag(r[9]),
    completedAt: at(r[10]),
    dueDate: text(r[11]),
    when: text(r[12]),
    evening: flag(r[13]),
    checklist: readChecklist(r[14]),
    tags: texts(r[15]),
    repeat: readRepeatRule(r[16]),
    reminderAt: at(r[17]),
    canceled: flag(r[18]),
    position: num(r[19]),
    todayPosition: num(r[20]),
    estimateMin: Math.max(0, int(r[21])),
    attachments: texts(r[22]),
    clientRef: text(r[23]),
  };
}

/** Reads a row written in the field order of `FIELDS` (stored-format.ts). */
export const ROW_READERS: { [C in CollectionName]: (row: Row) => RecordOf[C] } = {
  clients: clientRow,
  projects: projectRow,
  time_entries: timeEntryRow,
  tasks: taskRow,
};
