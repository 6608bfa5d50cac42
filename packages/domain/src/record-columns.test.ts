import { describe, expect, it } from "vitest";
import { COLUMN_READERS, type Columns } from "./record-columns.ts";
import { COLLECTIONS, READERS } from "./records.ts";
import { FIELDS, readRecordPage, recordPageText } from "./stored-format.ts";

// Every field set, each to a value that differs from its default and from the other fields'.
const FULL: Record<string, Record<string, unknown>> = {
  clients: {
    id: "client000000001", created: "2025-01-01T01:00:00.001Z", updated: "2025-01-02T02:00:00.002Z", owner: "o1", name: "n",
    email: "e", company: "c", address: "a", phone: "p", currency: "EUR", defaultRate: 7, notes: "no", archived: true, clientRef: "r",
  },
  projects: {
    id: "project00000001", created: "2025-01-01T01:00:00.001Z", updated: "2025-01-02T02:00:00.002Z", owner: "o1", client: "c1",
    name: "n", code: "co", color: 4, rate: 9, billable: true, budgetHours: 11, status: "done", archived: true, autoInvoice: true,
    autoInvoiceDay: 3, localPath: "/w", headings: [{ id: "h", title: "H", position: 2, archived: true }], when: "someday",
    evening: true, dueDate: "2025-02-02", notes: "no", tags: ["t"], completedAt: "2025-01-03T03:00:00.003Z", canceled: true, clientRef: "r",
  },
  time_entries: {
    id: "entry0000000001", created: "2025-01-01T01:00:00.001Z", updated: "2025-01-02T02:00:00.002Z", owner: "o1", project: "p1",
    task: "t1", description: "d", start: "2025-01-03T03:00:00.003Z", end: "2025-01-04T04:00:00.004Z", durationSec: 5, billable: true,
    rate: 6, invoiced: true, invoice: "i", source: "claude_code", clientRef: "r", hold: "break", breakUntil: "2025-01-05T05:00:00.005Z",
    carriedSec: 8,
  },
  tasks: {
    id: "task00000000001", created: "2025-01-01T01:00:00.001Z", updated: "2025-01-02T02:00:00.002Z", owner: "o1", project: "p1",
    client: "c1", heading: "h1", title: "ti", notes: "no", done: true, completedAt: "2025-01-03T03:00:00.003Z", dueDate: "2025-02-02",
    when: "2025-02-01", evening: true, checklist: [{ id: "c", title: "C", done: true }], tags: ["t"], repeat: { unit: "week", every: 2 },
    reminderAt: "2025-01-04T04:00:00.004Z", canceled: true, position: 3, todayPosition: 4, estimateMin: 30, attachments: ["a.pdf"],
    clientRef: "r",
  },
};

describe("stored pages", () => {
  it.each(COLLECTIONS)("read %s exactly as the record reader does", (name) => {
    const full = READERS[name](FULL[name]!);
    const bare = READERS[name]({ id: "bare00000000001" });
    expect(Object.keys(full)).toEqual(FIELDS[name]);
    const page = JSON.parse(recordPageText(name, [full, bare] as never)) as { columns: Columns };
    expect(page.columns.every((column) => column !== null), "every field of the full record is set").toBe(true);
    expect([0, 1].map((i) => COLUMN_READERS[name](page.columns, i))).toEqual([full, bare]);
    expect(Object.keys(COLUMN_READERS[name](page.columns, 0))).toEqual(FIELDS[name]);
    // A page of records that keep every default leaves every column but the id out.
    const defaults = JSON.parse(recordPageText(name, [bare] as never)) as { columns: Columns };
    expect(defaults.columns.filter((column) => column !== null)).toEqual([["bare00000000001"]]);
    expect(readRecordPage(name, recordPageText(name, [bare] as never))).toEqual([bare]);
  });

  it("reads a page written with other fields by name", () => {
    const text = JSON.stringify({ fields: ["title", "id", "later"], count: 2, columns: [["Kept", "No id"], ["task00000000009"], null] });
    expect(readRecordPage("tasks", text)).toEqual([READERS.tasks({ id: "task00000000009", title: "Kept" })]);
    expect(readRecordPage("tasks", "{broken")).toBeNull();
  });
});
