import { afterEach, describe, expect, it, vi } from "vitest";
import { localDay } from "./days.ts";
import { duplicateEntry, restoreEntry } from "./entry-copies.ts";
import { dayHeading, dayTotal, groupByDay, timelineEntries, timelinePage } from "./timeline.ts";
import { inTimeZone, loadedStore, TEST_ZONES, useClockAt } from "./test-helpers.ts";

afterEach(() => vi.useRealTimers());

describe.each(TEST_ZONES)("the timeline in %s", (zone) => {
  it(
    "pages whole local days, newest first, and groups them by the day they start",
    inTimeZone(zone, async () => {
      useClockAt(new Date(2025, 2, 31, 12, 0));
      const { store } = await loadedStore();
      const at = (day: number, hour: number) => new Date(2025, 2, day, hour);
      // Three on the 30th (the spring change in Berlin), one late on the 29th, two on the 28th.
      for (const [day, hour] of [[28, 9], [28, 14], [29, 23], [30, 1], [30, 4], [30, 22]] as const) {
        store.timeEntries.create({ start: at(day, hour), end: new Date(at(day, hour).getTime() + 30 * 60_000) });
      }
      const first = timelinePage(store.timeEntries, null, 2);
      expect(groupByDay(first.entries).map((d) => [d.day, d.entries.length])).toEqual([["2025-03-30", 3]]);
      const second = timelinePage(store.timeEntries, first.next, 2);
      expect(groupByDay(second.entries).map((d) => [d.day, d.entries.length])).toEqual([
        ["2025-03-29", 1],
        ["2025-03-28", 2],
      ]);
      expect(second.next).toBeNull();
      expect(localDay(first.next!)).toBe("2025-03-30");
      expect(timelinePage(store.timeEntries, null, 100).entries).toHaveLength(6);
      // Enough whole days for the entries wanted, reading on past days where nothing matches.
      expect(timelineEntries(store.timeEntries, 4).entries.map((e) => localDay(e.start))).toEqual(["2025-03-30", "2025-03-30", "2025-03-30", "2025-03-29"]);
      const early = timelineEntries(store.timeEntries, 1, (e) => e.start.getDate() === 28);
      expect([early.entries.length, early.more]).toEqual([2, false]);
    }),
  );
});

describe("day totals and headings", () => {
  it("adds the running entry's time so far", async () => {
    useClockAt(new Date(2025, 2, 10, 12, 0));
    const { store } = await loadedStore();
    store.timeEntries.create({ start: new Date(2025, 2, 10, 9), end: new Date(2025, 2, 10, 10, 15) });
    store.timeEntries.start({ start: new Date(2025, 2, 10, 11, 30), carriedSec: 999 });
    expect(dayTotal(store.timeEntries.list(), Date.now())).toBe(75 * 60 + 30 * 60);
  });

  it("names today, yesterday, and other days with their weekday; the year only when it differs", () => {
    expect(dayHeading("2025-03-10", "2025-03-10", "en-GB")).toBe("Today");
    expect(dayHeading("2025-03-09", "2025-03-10", "en-GB")).toBe("Yesterday");
    expect(dayHeading("2025-03-07", "2025-03-10", "en-GB")).toBe("Friday 7 March");
    expect(dayHeading("2024-12-31", "2025-01-02", "en-GB")).toMatch(/^Tuesday,? 31 December 2024$/);
  });
});

describe("copies of entries", () => {
  it("Undo of a delete puts the entry back whole, under its id, as one create in the outbox", async () => {
    useClockAt(new Date(2025, 2, 10, 12, 0));
    const { store } = await loadedStore();
    const project = store.projects.create({ name: "Site", rate: 50 }).id;
    store.timeEntries.start({ project, description: "first" });
    vi.setSystemTime(new Date(2025, 2, 10, 12, 30));
    const paused = store.timeEntries.pause()!;
    const entry = store.timeEntries.get(paused.id)!;
    store.timeEntries.remove(entry.id);
    const back = restoreEntry(store.timeEntries, entry);
    const { updated: _u, created: _c, expand: _e, ...same } = entry;
    expect(back).toMatchObject(same);
    expect(store.timeEntries.held()?.id).toBe(entry.id);
    const ops = store.sync.outbox().filter((op) => op.id === entry.id);
    expect(ops.map((op) => op.action)).toEqual(["create"]);
  });

  it("a duplicate is a new ended entry with the same times and billing", async () => {
    useClockAt(new Date(2025, 2, 10, 12, 0));
    const { store } = await loadedStore();
    const original = store.timeEntries.create({ description: "Call", start: new Date(2025, 2, 10, 9), end: new Date(2025, 2, 10, 10), billable: false, rate: 40, source: "claude_code" });
    const copy = duplicateEntry(store.timeEntries, original, Date.now());
    expect(copy.id).not.toBe(original.id);
    expect(copy).toMatchObject({ description: "Call", start: original.start, end: original.end, billable: false, rate: 40, source: "web" });
  });
});
