import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { localDay } from "./days.ts";
import { extractTime, readPhrase } from "./phrase.ts";
import { applyLine, previewText, QUICK_ENTRY_HINT, splitLine } from "./quick-entry.ts";
import { useClockAt } from "./test-helpers.ts";
import { inZone, ZONES } from "./test-zones.ts";

afterEach(() => vi.useRealTimers());

describe("time extraction", () => {
  it.each([
    ["3pm", "15:00", ""],
    ["3 pm", "15:00", ""],
    ["At 3PM", "15:00", ""],
    ["3:30pm", "15:30", ""],
    ["7 p.m.", "19:00", ""],
    ["12 a.m.", "00:00", ""],
    ["12am", "00:00", ""],
    ["12pm", "12:00", ""],
    ["at 9", "09:00", ""],
    ["9:05", "09:05", ""],
    ["13:00", "13:00", ""],
    ["fri  at 9:30am", "09:30", "fri "],
    ["room 9 at 10", "10:00", "room 9 "],
    ["at 25", null, "at 25"],
    ["9:75", null, "9:75"],
    ["25pm", null, "25pm"],
    ["9", null, "9"],
    ["101", null, "101"],
    ["flat9pm", null, "flat9pm"],
  ])("%j gives %j", (phrase, time, rest) => {
    expect(extractTime(phrase)).toEqual({ time, rest });
  });
});

// Saturday 8 March 2025; New York moves its clocks forward the next night.
const SATURDAY = "2025-03-08";

describe("phrase reader, on Saturday 8 March 2025", () => {
  it.each([
    ["", null],
    ["at 5pm", { time: "17:00" }],
    ["by 5pm", { time: "17:00" }],
    ["today", { when: SATURDAY }],
    ["now", { when: SATURDAY }],
    ["tonight", { when: SATURDAY, evening: true }],
    ["this evening", { when: SATURDAY, evening: true }],
    ["evening 8pm", { when: SATURDAY, evening: true, time: "20:00" }],
    ["tomorrow", { when: "2025-03-09" }],
    ["tmrw", { when: "2025-03-09" }],
    ["for tmr", { when: "2025-03-09" }],
    ["tomorrow evening", { when: "2025-03-09", evening: true }],
    ["tomorrow night", { when: "2025-03-09", evening: true }],
    ["yesterday", { when: "2025-03-07" }],
    ["someday", { when: "someday" }],
    ["later", { when: "someday" }],
    ["some day at 5", { when: "someday" }],
    ["anytime", { when: "" }],
    ["any time", { when: "" }],
    ["no date", { when: "" }],
    ["none", { when: "" }],
    ["clear 9am", { when: "" }],
    ["next week", { when: "2025-03-10" }],
    ["next month", { when: "2025-04-01" }],
    ["next year", { when: "2026-01-01" }],
    ["in a day", { when: "2025-03-09" }],
    ["an hour", null],
    ["3 days", { when: "2025-03-11" }],
    ["in 1 week", { when: "2025-03-15" }],
    ["in 2 weeks", { when: "2025-03-22" }],
    ["in 2 months", { when: "2025-05-08" }],
    ["a year", { when: "2026-03-08" }],
    ["in 99999999 years", null],
    ["fri", { when: "2025-03-14" }],
    ["next fri", { when: "2025-03-14" }],
    ["this saturday", { when: "2025-03-15" }],
    ["tues", { when: "2025-03-11" }],
    ["thurs", { when: "2025-03-13" }],
    ["on wed evening", { when: "2025-03-12", evening: true }],
    ["sun night", { when: "2025-03-09", evening: true }],
    ["fri 3pm", { when: "2025-03-14", time: "15:00" }],
    ["on friday at 9:30am", { when: "2025-03-14", time: "09:30" }],
    ["2025-04-01", { when: "2025-04-01" }],
    ["2025-02-30", null],
    ["4/1", { when: "2025-04-01" }],
    ["4/1/26", { when: "2026-04-01" }],
    ["4/1/2027", { when: "2027-04-01" }],
    ["3/8", { when: SATURDAY }],
    ["3/1", { when: "2026-03-01" }],
    ["13/1", null],
    ["dec 25", { when: "2025-12-25" }],
    ["December 25th", { when: "2025-12-25" }],
    ["Dec. 25", { when: "2025-12-25" }],
    ["dec 25, 2026", { when: "2026-12-25" }],
    ["sept 3", { when: "2025-09-03" }],
    ["sep. 3rd 2027", { when: "2027-09-03" }],
    ["25 dec", { when: "2025-12-25" }],
    ["1st jan. 2026", { when: "2026-01-01" }],
    ["march 1", { when: "2026-03-01" }],
    ["feb 29", null],
    ["feb 29 2028", { when: "2028-02-29" }],
    ["29 feb 2027", null],
    ["the 1st", null],
    ["101", null],
  ])("%j", (phrase, expected) => {
    expect(readPhrase(phrase, SATURDAY)).toEqual(expected);
  });

  it.each([
    ["next week", "2025-03-09", "2025-03-10"],
    ["next week", "2025-03-10", "2025-03-17"],
    ["monday", "2025-03-10", "2025-03-17"],
    ["in 1 month", "2025-01-31", "2025-02-28"],
    ["feb 29", "2028-01-10", "2028-02-29"],
    ["2/29", "2027-01-10", null],
    ["dec 25", "2025-12-26", "2026-12-25"],
  ])("%j on %s", (phrase, today, when) => {
    expect(readPhrase(phrase, today)?.when ?? null).toBe(when);
  });
});

describe.each(ZONES)("quick entry lines in %s", (zone) => {
  inZone(zone);
  beforeEach(() => useClockAt(new Date(2025, 2, 8, 10, 0)));

  // The reminder of "tomorrow at 3pm" as an instant: New York is on summer time by then.
  const REMINDER: Record<string, string> = {
    UTC: "2025-03-09T15:00:00.000Z",
    "America/New_York": "2025-03-09T19:00:00.000Z",
    "Pacific/Kiritimati": "2025-03-09T01:00:00.000Z",
  };

  it.each([
    ["Call Anna tomorrow at 3pm", { title: "Call Anna", tags: [], date: { when: "2025-03-09", time: "15:00" } }],
    ["Buy milk #home #errands fri", { title: "Buy milk", tags: ["home", "errands"], date: { when: "2025-03-14" } }],
    ["Meet at 9", { title: "Meet", tags: [], date: { time: "09:00" } }],
    ["Room 101", { title: "Room 101", tags: [], date: null }],
    ["Pay rent on the 1st", { title: "Pay rent on the 1st", tags: [], date: null }],
    ["Report in 2 weeks", { title: "Report", tags: [], date: { when: "2025-03-22" } }],
    ["Report 2 weeks", { title: "Report", tags: [], date: { when: "2025-03-22" } }],
    ["Plan 2/30", { title: "Plan 2/30", tags: [], date: null }],
    ["Plan 12/25", { title: "Plan", tags: [], date: { when: "2025-12-25" } }],
    ["monday", { title: "monday", tags: [], date: null }],
    ["Ideas someday 5pm", { title: "Ideas", tags: [], date: { when: "someday" } }],
    ["  #a Fix   C# build #a #b#c  ", { title: "Fix C# build #c", tags: ["a", "b"], date: null }],
  ])("%j", (line, expected) => {
    expect(splitLine(line, localDay(Date.now()))).toMatchObject(expected);
  });

  it("reads a Monday typed on a Monday as the next one, and a passed day as next year's", () => {
    expect(splitLine("Call Bob monday", "2025-03-10")).toMatchObject({ title: "Call Bob", date: { when: "2025-03-17" } });
    expect(splitLine("Plan 12/25", "2025-12-26")).toMatchObject({ title: "Plan", date: { when: "2026-12-25" } });
  });

  it("applies a line to the new task's defaults, with the reminder at the local time", () => {
    const today = localDay(Date.now());
    const call = applyLine("Call Anna tomorrow at 3pm", {}, today);
    expect(call).toMatchObject({ title: "Call Anna", when: "2025-03-09", evening: false });
    expect(call.reminderAt!.toISOString()).toBe(REMINDER[zone]);

    expect(applyLine("Meet at 9", {}, today)).toEqual({ title: "Meet", tags: [], when: today, evening: false, reminderAt: new Date(2025, 2, 8, 9, 0) });
    expect(applyLine("Call at 9pm #late", { when: today, evening: true, tags: ["late", "x"] }, today)).toEqual({
      title: "Call",
      tags: ["late", "x"],
      when: today,
      evening: true,
      reminderAt: new Date(2025, 2, 8, 21, 0),
    });
    expect(applyLine("Read at 9", { when: "someday" }, today)).toMatchObject({ when: "someday", reminderAt: null });
    expect(applyLine("Read tomorrow", { when: today, evening: true }, today)).toMatchObject({ when: "2025-03-09", evening: false });
    expect(applyLine("Read anytime", { when: today }, today)).toMatchObject({ title: "Read", when: "" });
    expect(applyLine("  #only  ", {}, today)).toMatchObject({ title: "#only", tags: ["only"] });
  });

  it("takes today from the local clock: near midnight UTC the zones disagree", () => {
    vi.setSystemTime(new Date("2025-03-08T23:30:00Z"));
    const tomorrow = readPhrase("tomorrow", localDay(Date.now()))!.when;
    expect(tomorrow).toBe(zone === "Pacific/Kiritimati" ? "2025-03-10" : "2025-03-09");
  });

  it.each([
    ["Call Anna tomorrow at 3pm", "Reads “tomorrow at 3pm” as Sun, Mar 9 · 15:00"],
    ["Meet at 9", "Reads “at 9” as Today · 09:00"],
    ["Ideas someday 5pm", "Reads “someday 5pm” as Someday"],
    ["Read anytime", "Reads “anytime” as Anytime"],
    ["Call tonight", "Reads “tonight” as This Evening"],
    ["Fix it yesterday", "Reads “yesterday” as Today"],
    ["Party Dec 31 2026", "Reads “Dec 31 2026” as Thu, Dec 31, 2026"],
    ["Room 101", QUICK_ENTRY_HINT],
  ])("previews %j", (line, text) => {
    const today = localDay(Date.now());
    expect(previewText(splitLine(line, today), today)).toBe(text);
  });
});
