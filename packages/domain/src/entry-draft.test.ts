import { afterEach, describe, expect, it, vi } from "vitest";
import {
  atLocalTime,
  draftOf,
  END_BEFORE_START,
  END_REQUIRED,
  endAfterDuration,
  parseTimeOfDay,
  resolveDraft,
  snapTime,
  START_IN_FUTURE,
  type EntryDraft,
} from "./entry-draft.ts";
import type { TimeEntry } from "./records.ts";
import { inTimeZone, TEST_ZONES } from "./test-helpers.ts";

afterEach(() => vi.useRealTimers());

describe("reading a time of day", () => {
  it.each([
    ["9", [9, 0]],
    ["09:30", [9, 30]],
    ["9.30", [9, 30]],
    ["9h30", [9, 30]],
    ["930", [9, 30]],
    ["1745", [17, 45]],
    ["14:05:10", [14, 5]],
    ["2pm", [14, 0]],
    ["2:30 PM", [14, 30]],
    ["2:30\u202fp.m.", [14, 30]],
    ["12am", [0, 0]],
    ["12 pm", [12, 0]],
    ["0:00", [0, 0]],
  ])("%j reads as %j", (text, [hours, minutes]) => {
    expect(parseTimeOfDay(text)).toEqual({ hours, minutes });
  });

  it.each(["", "24", "25:00", "9:60", "9:5", "13pm", "0am", "noon", "9:30 xm", "12345"])("%j is refused", (text) => {
    expect(parseTimeOfDay(text)).toBeNull();
  });
});

describe.each(TEST_ZONES)("local days and times in %s", (zone) => {
  it(
    "a typed time on a daylight-saving day lands on that local time; a missing hour moves forward",
    inTimeZone(zone, () => {
      const springDay = zone === "Europe/Berlin" ? "2025-03-30" : "2025-03-09";
      const at = atLocalTime(springDay, "12:15")!;
      expect([at.getHours(), at.getMinutes()]).toEqual([12, 15]);
      // 02:30 does not exist that night in either zone.
      expect(atLocalTime(springDay, "2:30")!.getHours()).toBe(3);
      expect(atLocalTime("0042-06-01", "8:00")!.getFullYear()).toBe(42);
      expect(atLocalTime("2025-02-30", "8:00")).toBeNull();
    }),
  );

  it(
    "a duration across the autumn change moves the end by elapsed time",
    inTimeZone(zone, () => {
      const autumnDay = zone === "Europe/Berlin" ? "2025-10-26" : "2025-11-02";
      // From midnight, four hours of elapsed time read three on the clock: the hour repeats.
      const end = endAfterDuration({ startDay: autumnDay, startTime: "0:00" }, "4h", 1) as { day: string; time: string };
      expect([end.day, parseTimeOfDay(end.time)]).toEqual([autumnDay, { hours: 3, minutes: 0 }]);
    }),
  );
});

describe("the end from a typed duration", () => {
  const start = { startDay: "2025-03-10", startTime: "9:00" };
  it.each([
    ["1h30", 1, "10:30"],
    ["90", 1, "10:30"],
    ["1,5", 1, "10:30"],
    ["1:05", 1, "10:05"],
    ["1:07", 5, "10:05"],
    ["1:08", 15, "10:15"],
    ["1 h 30", 1, "10:30"],
  ])("%j on a grid of %i minutes ends at %s", (duration, grid, end) => {
    const result = endAfterDuration(start, duration, grid) as { day: string; time: string };
    expect([result.day, parseTimeOfDay(result.time)]).toEqual(["2025-03-10", parseTimeOfDay(end)]);
  });

  it("says what it can't read", () => {
    expect(endAfterDuration(start, "soon", 1)).toEqual({ error: expect.stringContaining("1h30") });
    expect(endAfterDuration({ startDay: "", startTime: "9" }, "1h", 1)).toEqual({ error: expect.stringContaining("start") });
  });

  it("typed times snap to the grid", () => {
    const snapped = (time: string, grid: number) => {
      const fields = snapTime("2025-03-10", time, grid)!;
      return [fields.day, parseTimeOfDay(fields.time)];
    };
    expect(snapped("9:07", 5)).toEqual(["2025-03-10", { hours: 9, minutes: 5 }]);
    expect(snapped("9:08", 15)).toEqual(["2025-03-10", { hours: 9, minutes: 15 }]);
    expect(snapped("23:56", 15)).toEqual(["2025-03-11", { hours: 0, minutes: 0 }]);
    expect(snapped("9:08", 1)).toEqual(["2025-03-10", { hours: 9, minutes: 8 }]);
    expect(snapTime("2025-03-10", "later", 5)).toBeNull();
  });
});

describe("resolving a draft", () => {
  const entry = (changes: Partial<TimeEntry>): TimeEntry =>
    ({
      id: "aaaaaaaaaaaaaaa",
      description: "",
      project: "",
      task: "",
      billable: true,
      start: new Date(2025, 2, 10, 9, 0, 17),
      end: new Date(2025, 2, 10, 10, 0, 42),
      ...changes,
    }) as TimeEntry;
  const now = new Date(2025, 2, 10, 15, 0).getTime();
  const draft = (changes: Partial<EntryDraft>): EntryDraft => ({
    description: "",
    target: { project: "", task: "" },
    billable: true,
    startDay: "2025-03-10",
    startTime: "9:00",
    endDay: "2025-03-10",
    endTime: "10:00",
    ...changes,
  });
  const running = entry({ id: "rrrrrrrrrrrrrrr", start: new Date(2025, 2, 10, 13, 0), end: null });

  it("an untouched entry keeps its stored instants, seconds and all", () => {
    const stored = entry({});
    expect(resolveDraft(draftOf(stored), { editing: stored, running: null, now })).toEqual({ ok: true, start: stored.start, end: stored.end });
  });

  it.each([
    ["an end before the start", draft({ endTime: "8:59" }), null, null, "end", END_BEFORE_START],
    ["no end on an entry that isn't running", draft({ endTime: " " }), null, null, "end", END_REQUIRED],
    ["an unreadable start", draft({ startTime: "nine" }), null, null, "start", expect.stringContaining("start")],
    ["an unreadable end day", draft({ endDay: "2025-13-01" }), null, null, "end", expect.stringContaining("end")],
    ["an end inside the running entry", draft({ endTime: "13:30" }), null, running, "end", expect.stringMatching(/^This overlaps the running entry, which started at /)],
    ["the running entry moved into the future", draft({ startTime: "16:00", endTime: "" }), running, running, "start", START_IN_FUTURE],
  ])("refuses %s", (_, value, editing, current, field, error) => {
    expect(resolveDraft(value, { editing, running: current, now })).toEqual({ ok: false, field, error });
  });

  it("leaves the running entry open, and an entry ending when the running one starts is no overlap", () => {
    expect(resolveDraft(draft({ startTime: "12:00", endTime: "" }), { editing: running, running, now })).toEqual({
      ok: true,
      start: new Date(2025, 2, 10, 12, 0),
      end: null,
    });
    expect(resolveDraft(draft({ startTime: "12:00", endTime: "13:00" }), { editing: null, running, now })).toMatchObject({ ok: true });
  });

  it("an end on another day counts from that day", () => {
    expect(resolveDraft(draft({ startTime: "22:00", endDay: "2025-03-11", endTime: "1:30" }), { editing: null, running: null, now })).toEqual({
      ok: true,
      start: new Date(2025, 2, 10, 22, 0),
      end: new Date(2025, 2, 11, 1, 30),
    });
  });
});
