import { afterEach, describe, expect, it, vi } from "vitest";
import { BERLIN, daysOf, entry, local, NEW_YORK, UTC } from "./calendar-fixtures.ts";
import { entriesCsv } from "./entries-csv.ts";
import { indexEntries } from "./entry-days.ts";
import { breakTime, focusBreakRatio, focusProfile, hourCaption, insightsRange, timeShares, averageText, type Range } from "./insights.ts";
import type { TimeEntry } from "./records.ts";
import { advanceMinutes, loadedStore, useClockAt } from "./test-helpers.ts";
import type { TimeZone } from "./zone.ts";

afterEach(() => vi.useRealTimers());

const day = (zone: TimeZone, from: string, to: string): Range => ({ from: local(zone, from), to: local(zone, to) });
const iso = (ms: number) => new Date(ms).toISOString();

describe("Insights ranges", () => {
  it.each([
    ["7 days", "7d", UTC, "2025-03-12 15:00", "2025-03-06T00:00:00.000Z"],
    ["30 days", "30d", UTC, "2025-03-12 15:00", "2025-02-11T00:00:00.000Z"],
    ["12 months", "12m", UTC, "2025-03-12 15:00", "2024-03-12T00:00:00.000Z"],
    ["12 months from a 29 February", "12m", UTC, "2024-02-29 08:00", "2023-02-28T00:00:00.000Z"],
    ["7 days over a clock change in Berlin", "7d", BERLIN, "2025-04-02 09:00", "2025-03-26T23:00:00.000Z"],
    ["7 days over a clock change in New York", "7d", NEW_YORK, "2025-11-04 09:00", "2025-10-29T04:00:00.000Z"],
  ] as const)("%s start at the right local midnight and end now", (_name, key, zone, now, from) => {
    const range = insightsRange(key, zone, local(zone, now));
    expect(iso(range.from)).toBe(from);
    expect(range.to).toBe(local(zone, now));
  });
});

describe("focus profile", () => {
  it("averages each hour over the days with time, and levels the parts of the day", () => {
    const days = daysOf(BERLIN, [
      ["2025-03-10 09:30", "2025-03-10 11:00"],
      ["2025-03-11 09:00", "2025-03-11 09:30"],
      ["2025-03-11 23:30", "2025-03-12 00:30"],
      ["2025-03-12 14:00", "2025-03-12 14:00:40"],
    ]);
    const profile = focusProfile(days, day(BERLIN, "2025-03-10", "2025-03-17"), local(BERLIN, "2025-03-16 12:00"));
    expect(profile.activeDays).toBe(3);
    expect(profile.totalSeconds).toBe(3 * 3600 + 40);
    expect(profile.hours[9]).toBe(1200);
    expect(profile.hours[10]).toBe(1200);
    expect(profile.hours[23]).toBe(600);
    expect(profile.hours[0]).toBe(600);
    expect(profile.hours[14]).toBe(13);
    expect(profile.parts.map((part) => [part.label, part.seconds, part.level])).toEqual([
      ["Night", 600, 1],
      ["Morning", 2400, 4],
      ["Afternoon", 13, 1],
      ["Evening", 600, 1],
    ]);
    expect(averageText(profile.parts[2]!.seconds)).toBe("<1m");
    expect(averageText(0)).toBe("0m");
    expect(hourCaption(profile, null)).toBe("Peak · 09:00–10:00 · 20m on average");
    expect(hourCaption(profile, 23)).toBe("23:00–00:00 · 10m on average");
  });

  it("counts a running entry up to now and cuts at local hours on a clock-change day", () => {
    // 02:00 to 03:00 does not exist on 30 March in Berlin: 01:30 to 03:30 is one hour.
    const days = daysOf(BERLIN, [["2025-03-30 01:30", null]]);
    const profile = focusProfile(days, day(BERLIN, "2025-03-30", "2025-03-31"), local(BERLIN, "2025-03-30 03:30"));
    expect(profile.totalSeconds).toBe(3600);
    expect(profile.hours.slice(1, 4)).toEqual([1800, 0, 1800]);
  });

  it("says there is no focus when nothing was tracked", () => {
    const profile = focusProfile(daysOf(UTC, []), day(UTC, "2025-03-01", "2025-03-31"), local(UTC, "2025-03-31"));
    expect(profile.parts.every((part) => part.seconds === 0 && part.level === 0)).toBe(true);
    expect(hourCaption(profile, null)).toBe("No focus in this range");
    expect(focusBreakRatio(0, 0)).toMatchObject({ focusShare: 0, breakShare: 0, text: "0% focus, 0% breaks" });
  });
});

describe("break time from the store's own sessions", () => {
  const NINE = "2025-03-10 09:00";
  const WEEK = day(BERLIN, "2025-03-10", "2025-03-17");

  async function session() {
    useClockAt(new Date(local(BERLIN, NINE)));
    const { store } = await loadedStore();
    const measure = (range = WEEK) => {
      const days = indexEntries(store.timeEntries.byStart(), BERLIN);
      const now = Date.now();
      const to = Math.min(range.to, now);
      return { breaks: breakTime(days, { ...range, to }, now), focus: focusProfile(days, { ...range, to }, now).totalSeconds };
    };
    return { store, measure };
  }

  it("counts a pause until the resumed entry starts", async () => {
    const { store, measure } = await session();
    store.timeEntries.start({ description: "Write" });
    advanceMinutes(30);
    store.timeEntries.pause();
    advanceMinutes(20);
    store.timeEntries.resume();
    advanceMinutes(40);
    store.timeEntries.stop();
    // The resume cleared the hold: nothing is marked held any more.
    expect(store.timeEntries.list().filter((e) => e.hold !== "")).toEqual([]);
    const { breaks, focus } = measure();
    expect(breaks).toBe(20 * 60);
    expect(focusBreakRatio(focus, breaks)).toMatchObject({ text: "78% focus, 22% breaks", focusSeconds: 70 * 60 });
  });

  it("counts every pause of a session, and a break that ran over its length", async () => {
    const { store, measure } = await session();
    store.timeEntries.start();
    advanceMinutes(25);
    store.timeEntries.takeBreak(5);
    advanceMinutes(8);
    store.timeEntries.resume();
    advanceMinutes(25);
    store.timeEntries.pause();
    advanceMinutes(15);
    store.timeEntries.resume();
    advanceMinutes(10);
    expect(measure().breaks).toBe(23 * 60);
  });

  it("counts nothing when a pause is followed by an unrelated start or a carried switch", async () => {
    const { store, measure } = await session();
    store.timeEntries.start({ description: "First" });
    advanceMinutes(30);
    store.timeEntries.pause();
    advanceMinutes(20);
    store.timeEntries.start({ description: "Something else" });
    advanceMinutes(30);
    store.timeEntries.switchTo("carry", { description: "Carried on" });
    advanceMinutes(30);
    store.timeEntries.stop();
    expect(measure().breaks).toBe(0);
  });

  it("counts a held session up to now for at most 12 hours", async () => {
    const { store, measure } = await session();
    store.timeEntries.start();
    advanceMinutes(60);
    store.timeEntries.pause();
    advanceMinutes(45);
    expect(measure().breaks).toBe(45 * 60);
    advanceMinutes(12 * 60);
    expect(store.timeEntries.held()).toBeNull();
    expect(measure().breaks).toBe(0);
  });

  it("cuts a break to the range", async () => {
    useClockAt(new Date(local(BERLIN, "2025-03-10 23:30")));
    const { store } = await loadedStore();
    store.timeEntries.start();
    advanceMinutes(20);
    store.timeEntries.pause();
    advanceMinutes(30);
    store.timeEntries.resume();
    const days = indexEntries(store.timeEntries.byStart(), BERLIN);
    expect(breakTime(days, day(BERLIN, "2025-03-11", "2025-03-12"), Date.now())).toBe(20 * 60);
    expect(breakTime(days, day(BERLIN, "2025-03-10", "2025-03-11"), Date.now())).toBe(10 * 60);
  });
});

describe("break time from stored records", () => {
  const held = (start: string, end: string, fields: Partial<TimeEntry> = {}) => entry(UTC, start, end, { hold: "pause", ...fields });
  const range = day(UTC, "2025-03-01", "2025-04-01");

  it.each([
    ["a pause still marked, resumed later", [held("2025-03-10 09:00", "2025-03-10 10:00"), entry(UTC, "2025-03-10 10:20", "2025-03-10 11:00", { carriedSec: 3600 })], 1200],
    ["a pause that began at midnight", [held("2025-03-09 23:00", "2025-03-10 00:00"), entry(UTC, "2025-03-10 00:20", "2025-03-10 01:00", { carriedSec: 3600 })], 1200],
    ["a resume more than 12 hours later", [held("2025-03-10 09:00", "2025-03-10 10:00"), entry(UTC, "2025-03-10 22:01", "2025-03-10 23:00", { carriedSec: 3600 })], 0],
    ["a resume exactly 12 hours later", [entry(UTC, "2025-03-10 09:00", "2025-03-10 10:00"), entry(UTC, "2025-03-10 22:00", "2025-03-10 23:00", { carriedSec: 3600 })], 12 * 3600],
    ["a carried entry whose seconds belong to another session", [held("2025-03-10 09:00", "2025-03-10 10:00"), entry(UTC, "2025-03-10 10:20", "2025-03-10 11:00", { carriedSec: 600 })], 0],
    ["a held entry followed by an unrelated one", [held("2025-03-10 09:00", "2025-03-10 10:00"), entry(UTC, "2025-03-10 10:20", "2025-03-10 11:00")], 0],
    ["a held entry with nothing after it, ended a week before now", [held("2025-03-03 09:00", "2025-03-03 10:00")], 0],
  ])("%s", (_name, entries, seconds) => {
    expect(breakTime(indexEntries(entries, UTC), range, local(UTC, "2025-03-10 12:00"))).toBe(seconds);
  });
});

describe("time per project and the CSV export", () => {
  const entries = [
    entry(BERLIN, "2025-03-10 09:00", "2025-03-10 12:00", { project: "p1", description: "Build" }),
    entry(BERLIN, "2025-03-10 23:00", "2025-03-11 00:30", { project: "p2", description: '=SUM(A1), "quoted"', billable: false }),
    entry(BERLIN, "2025-03-11 08:00", null, { task: "t1" }),
  ];
  const days = indexEntries(entries, BERLIN);
  const now = local(BERLIN, "2025-03-11 08:30");

  it("orders projects by time, with their shares of the range", () => {
    const range = day(BERLIN, "2025-03-10", "2025-03-11 12:00");
    const { rows, totalSeconds } = timeShares(days, range, now);
    expect(totalSeconds).toBe(5 * 3600);
    expect(rows).toEqual([
      { key: "p1", seconds: 3 * 3600, share: 60 },
      { key: "p2", seconds: 5400, share: 30 },
      { key: "", seconds: 1800, share: 10 },
    ]);
    // A whole day read from the index gives what cutting it gives; projects fold into clients.
    const wholeDays = timeShares(days, day(BERLIN, "2025-03-10", "2025-03-12"), now, (project) => (project ? "client" : ""));
    expect(wholeDays.rows).toEqual([
      { key: "client", seconds: 4.5 * 3600, share: 90 },
      { key: "", seconds: 1800, share: 10 },
    ]);
  });

  it("writes one line per entry in local time, quoting texts and defusing formulas", () => {
    const csv = entriesCsv(days, day(BERLIN, "2025-03-10", "2025-03-12"), now, {
      project: (id) => ({ p1: "Website", p2: "Ops, night" })[id],
      client: (id) => (id === "p1" ? "Acme" : undefined),
      task: (id) => (id === "t1" ? "Triage" : undefined),
    });
    expect(csv.split("\r\n")).toEqual([
      "Date,Start,End,Duration,Project,Client,Task,Description,Billable",
      "2025-03-10,09:00,12:00,03:00:00,Website,Acme,,Build,yes",
      `2025-03-10,23:00,2025-03-11 00:30,01:30:00,"Ops, night",,,"'=SUM(A1), ""quoted""",no`,
      "2025-03-11,08:00,,00:30:00,,,Triage,,yes",
      "",
    ]);
  });
});
