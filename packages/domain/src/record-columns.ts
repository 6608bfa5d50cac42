// The readers of records.ts for the records of a stored page (stored-format.ts), which keeps one
// column of values per field (none when every value is the field's default): the same rules, field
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

/** A page's columns in the order of `FIELDS`; null where every value is the default. */
export type Columns = ReadonlyArray<readonly unknown[] | null>;

function clientAt(c: Columns, i: number): Client {
  return {
    id: text(c[0]?.[i]),
    created: stamp(c[1]?.[i]),
    updated: stamp(c[2]?.[i]),
    owner: text(c[3]?.[i]),
    name: text(c[4]?.[i]),
    email: text(c[5]?.[i]),
    company: text(c[6]?.[i]),
    address: text(c[7]?.[i]),
    phone: text(c[8]?.[i]),
    currency: text(c[9]?.[i]) || "USD",
    defaultRate: num(c[10]?.[i]),
    notes: text(c[11]?.[i]),
    archived: flag(c[12]?.[i]),
    clientRef: text(c[13]?.[i]),
  };
}

function projectAt(c: Columns, i: number): Project {
  return {
    id: text(c[0]?.[i]),
    created: stamp(c[1]?.[i]),
    updated: stamp(c[2]?.[i]),
    owner: text(c[3]?.[i]),
    client: text(c[4]?.[i]),
    name: text(c[5]?.[i]),
    code: text(c[6]?.[i]),
    color: clampColor(c[7]?.[i]),
    rate: num(c[8]?.[i]),
    billable: flag(c[9]?.[i]),
    budgetHours: num(c[10]?.[i]),
    status: text(c[11]?.[i]) || "active",
    archived: flag(c[12]?.[i]),
    autoInvoice: flag(c[13]?.[i]),
    autoInvoiceDay: int(c[14]?.[i]),
    localPath: text(c[15]?.[i]),
    headings: readHeadings(c[16]?.[i]),
    when: text(c[17]?.[i]),
    evening: flag(c[18]?.[i]),
    dueDate: text(c[19]?.[i]),
    notes: text(c[20]?.[i]),
    tags: texts(c[21]?.[i]),
    completedAt: at(c[22]?.[i]),
    canceled: flag(c[23]?.[i]),
    clientRef: text(c[24]?.[i]),
  };
}

function timeEntryAt(c: Columns, i: number): TimeEntry {
  return {
    id: text(c[0]?.[i]),
    created: stamp(c[1]?.[i]),
    updated: stamp(c[2]?.[i]),
    owner: text(c[3]?.[i]),
    project: text(c[4]?.[i]),
    task: text(c[5]?.[i]),
    description: text(c[6]?.[i]),
    start: stamp(c[7]?.[i]),
    end: at(c[8]?.[i]),
    durationSec: int(c[9]?.[i]),
    billable: flag(c[10]?.[i]),
    rate: num(c[11]?.[i]),
    invoiced: flag(c[12]?.[i]),
    invoice: text(c[13]?.[i]),
    source: text(c[14]?.[i]) || "mobile",
    clientRef: text(c[15]?.[i]),
    hold: readHold(c[16]?.[i]),
    breakUntil: at(c[17]?.[i]),
    carriedSec: int(c[18]?.[i]),
  };
}

function taskAt(c: Columns, i: number): Task {
  return {
    id: text(c[0]?.[i]),
    created: stamp(c[1]?.[i]),
    updated: stamp(c[2]?.[i]),
    owner: text(c[3]?.[i]),
    project: text(c[4]?.[i]),
    client: text(c[5]?.[i]),
    heading: text(c[6]?.[i]),
    title: text(c[7]?.[i]),
    notes: text(c[8]?.[i]),
    done: flag(c[9]?.[i]),
    completedAt: at(c[10]?.[i]),
    dueDate: text(c[11]?.[i]),
    when: text(c[12]?.[i]),
    evening: flag(c[13]?.[i]),
    checklist: readChecklist(c[14]?.[i]),
    tags: texts(c[15]?.[i]),
    repeat: readRepeatRule(c[16]?.[i]),
    reminderAt: at(c[17]?.[i]),
    canceled: flag(c[18]?.[i]),
    position: num(c[19]?.[i]),
    todayPosition: num(c[20]?.[i]),
    estimateMin: Math.max(0, int(c[21]?.[i])),
    attachments: texts(c[22]?.[i]),
    clientRef: text(c[23]?.[i]),
  };
}

/** Reads the `i`th record of a page written in the field order of `FIELDS` (stored-format.ts). */
export const COLUMN_READERS: { [C in CollectionName]: (columns: Columns, i: number) => RecordOf[C] } = {
  clients: clientAt,
  projects: projectAt,
  time_entries: timeEntryAt,
  tasks: taskAt,
};
