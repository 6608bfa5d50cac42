import { describe, expect, it } from "vitest";
import { BERLIN, entry, local, NEW_YORK } from "./calendar-fixtures.ts";
import { indexEntries } from "./entry-days.ts";
import { monthGrid } from "./month-view.ts";

describe("month grid", () => {
  it.each([
    ["September 2025, which starts on a Monday", 8, "2025-09-01", "2025-10-12"],
    ["June 2025, which starts on a Sunday", 5, "2025-05-26", "2025-07-06"],
  ])("covers %s in six Monday-first weeks", (_name, monthIndex, first, last) => {
    const weeks = monthGrid(indexEntries([], BERLIN), 2025, monthIndex, local(BERLIN, "2025-06-15 12:00"));
    expect(weeks).toHaveLength(6);
    expect(weeks.every((week) => week.length === 7)).toBe(true);
    expect(weeks[0]![0]!.day).toBe(first);
    expect(weeks[5]![6]!.day).toBe(last);
    expect(weeks.flat().filter((cell) => cell.inMonth)).toHaveLength(30);
  });

  it("lists three entries that start on a day, then how many more, under the day's total", () => {
    const projects: Record<string, string> = { p1: "Website" };
    const entries = [
      entry(NEW_YORK, "2025-03-10 23:00", "2025-03-11 00:30", { description: "Late call" }),
      entry(NEW_YORK, "2025-03-10 09:00", "2025-03-10 10:05", { project: "p1" }),
      entry(NEW_YORK, "2025-03-10 11:00", "2025-03-10 11:20", { description: "  " }),
      entry(NEW_YORK, "2025-03-10 13:00", "2025-03-10 13:10", { description: "Notes" }),
      entry(NEW_YORK, "2025-03-10 14:00", null, { description: "Still going" }),
    ];
    const now = local(NEW_YORK, "2025-03-10 15:00");
    const weeks = monthGrid(indexEntries(entries, NEW_YORK), 2025, 2, now, (id) => projects[id]);
    const cell = weeks.flat().find((c) => c.day === "2025-03-10")!;
    expect(cell.lines.map((line) => line.text)).toEqual(["Website · 1:05", "No description · 0:20", "Notes · 0:10"]);
    expect(cell.more).toBe("+2 more");
    // The whole of each entry that starts on the day, the late call past midnight included.
    expect(cell.seconds).toBe(65 * 60 + 20 * 60 + 10 * 60 + 60 * 60 + 90 * 60);
    expect(cell.today).toBe(true);
    const next = weeks.flat().find((c) => c.day === "2025-03-11")!;
    expect(next).toMatchObject({ count: 0, seconds: 0, lines: [], more: "" });
  });
});
