import { formatHms, readTimeEntry, sessionSeconds as windowSeconds } from "@wrenfield/domain";
import { describe, expect, it } from "vitest";
import type { TimeEntry } from "../desktop/contract.ts";
import { awayPhrases, breakDashes, clockText, litMinutes, pausedForText, sessionSeconds } from "./texts.ts";

describe("popover texts", () => {
  it.each([
    [0, "00:00:00"],
    [-5, "00:00:00"],
    [59.9, "00:00:59"],
    [3_661, "01:01:01"],
    [100 * 3600 + 7, "100:00:07"],
  ])("clock text of %s is %s", (seconds, text) => expect(clockText(seconds)).toBe(text));

  it.each([
    [-3, "Paused just now"],
    [59.9, "Paused just now"],
    [60, "Paused for 1 min"],
    [3600, "Paused for 1 hr"],
    [3600 + 59 * 60 + 59, "Paused for 1 hr 59 min"],
  ])("paused for %s seconds reads %s", (seconds, text) => expect(pausedForText(seconds)).toBe(text));

  it.each([
    ["UTC", "2025-03-04T14:05:00Z", "2025-03-04T14:47:30Z", "You were away for 42 min (since 14:05)"],
    ["UTC", "2025-03-04T13:00:00Z", "2025-03-04T14:05:00Z", "You were away for 1 hr 5 min (since 13:00)"],
    ["Europe/Berlin", "2025-03-29T22:30:00Z", "2025-03-30T06:30:00Z", "You were away for 8 hr (since 23:30)"],
    ["Europe/Berlin", "2025-07-01T22:30:00Z", "2025-07-01T22:39:59Z", "You were away for 9 min (since 0:30)"],
  ])("in %s, away from %s to %s reads %s", (zone, since, until, text) => {
    const saved = process.env.TZ;
    process.env.TZ = zone;
    try {
      expect(awayPhrases(since, until, "en-GB").join(" ")).toBe(text);
    } finally {
      process.env.TZ = saved;
    }
  });

  it("lit minutes start over at each hour", () => {
    expect([litMinutes(65 * 60), litMinutes(7200), litMinutes(59 * 60 + 59)]).toEqual([5, 0, 59]);
  });

  it.each([
    [600, 270, { span: 10, lit: 5 }],
    [600, -95, { span: 10, lit: 10 }],
    [0.5, 0.5, { span: 1, lit: 1 }],
    [5 * 3600, 4 * 3600, { span: 60, lit: 60 }],
  ])("break of %s s with %s s left", (total, left, dashes) => expect(breakDashes(total, left)).toEqual(dashes));

  it.each([
    ["a pause after 10:00.6", "2025-03-04T09:00:00.000Z", "2025-03-04T09:10:00.600Z", 0, "00:10:01"],
    ["a pause after 10:00.4", "2025-03-04T09:00:00.000Z", "2025-03-04T09:10:00.400Z", 0, "00:10:00"],
    ["a pause after 0.5 s with 59 carried", "2025-03-04T09:00:00.000Z", "2025-03-04T09:00:00.500Z", 59, "00:01:00"],
    ["a running entry 44:59.75 in", "2025-03-04T09:15:00.250Z", null, 1260, "01:06:00"],
    ["a start in the future", "2025-03-04T11:00:00.000Z", null, 30, "00:00:30"],
  ])("%s reads the same in the popover and the window", (_name, start, end, carriedSec, text) => {
    const now = Date.parse("2025-03-04T10:00:00.000Z");
    const entry = { start, end, carriedSec } as TimeEntry;
    expect(clockText(sessionSeconds(entry, now))).toBe(text);
    expect(formatHms(windowSeconds(readTimeEntry({ id: "e", start, end, carriedSec }), now))).toBe(text);
  });
});
