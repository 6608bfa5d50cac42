import { describe, expect, it } from "vitest";
import { formatDurationClock, formatDurationShort, formatHms, parseDuration, roundToGrid } from "./durations.ts";

describe("reading a typed duration", () => {
  it.each([
    ["", null],
    ["   ", null],
    ["1:30", 5400],
    ["0:05:30", 330],
    ["100:00", 360_000],
    ["1:60", null],
    ["1:30:60", null],
    ["1234:00", null],
    ["1h 30m", 5400],
    ["1H30M", 5400],
    ["2 hours 15 minutes", 8100],
    ["1.5h", 5400],
    ["1,25 hrs", 4500],
    ["90 min", 5400],
    ["45s", 45],
    ["1m 30.6 sec", 91],
    ["1,5", 5400],
    [".5", 1800],
    ["90", 5400],
    ["1h30", null],
    ["abc", null],
    ["-5", null],
  ])("%j gives %s", (text, seconds) => {
    expect(parseDuration(text)).toBe(seconds);
  });
});

describe("writing a duration", () => {
  it.each([
    [0, "0m", "0:00", "00:00:00"],
    [2700, "45m", "0:45", "00:45:00"],
    [7200, "2h", "2:00", "02:00:00"],
    [3900, "1h 5m", "1:05", "01:05:00"],
    [3929.6, "1h 5m", "1:05", "01:05:30"],
    [-20, "0m", "0:00", "00:00:00"],
    [360_000, "100h", "100:00", "100:00:00"],
  ])("%s seconds", (seconds, short, clock, hms) => {
    expect(formatDurationShort(seconds)).toBe(short);
    expect(formatDurationClock(seconds)).toBe(clock);
    expect(formatHms(seconds)).toBe(hms);
  });

  it.each([
    ["2025-03-10T09:07:29Z", 15, "2025-03-10T09:00:00.000Z"],
    ["2025-03-10T09:07:30Z", 15, "2025-03-10T09:15:00.000Z"],
    ["2025-03-10T09:07:31Z", 0, "2025-03-10T09:07:31.000Z"],
    ["2025-03-10T09:07:31Z", -5, "2025-03-10T09:07:31.000Z"],
  ])("rounds %s to a grid of %i minutes", (at, minutes, expected) => {
    expect(roundToGrid(new Date(at), minutes).toISOString()).toBe(expected);
  });
});
