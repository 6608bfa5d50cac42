import { describe, expect, it } from "vitest";
import { ROW_READERS } from "./record-rows.ts";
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

describe("stored rows", () => {
  it.each(COLLECTIONS)("read %s exactly as the record reader does", (name) => {
    const record = READERS[name](FULL[name]!);
    expect(Object.keys(record)).toEqual(FIELDS[name]);
    const row = (JSON.parse(recordPageText(name, [record as never])) as { rows: unknown[][] }).rows[0]!;
    const fromRow = ROW_READERS[name](row);
    expect(fromRow).toEqual(record);
    expect(Object.keys(fromRow)).toEqual(FIELDS[name]);
    // Defaults for what a row lacks, as for what a stored object lacks.
    expect(ROW_READERS[name]([record.id])).toEqual(READERS[name]({ id: record.id }));
  });

  it("reads a page written with other fields by name", () => {
    const text = JSON.stringify({ fields: ["title", "id", "later"], rows: [["Kept", "task00000000009", 1], ["No id"]] });
    expect(readRecordPage("tasks", text)).toEqual([READERS.tasks({ id: "task00000000009", title: "Kept" })]);
    expect(readRecordPage("tasks", "{broken")).toBeNull();
  });
});
