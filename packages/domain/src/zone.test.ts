import { describe, expect, it } from "vitest";
import { dayNumberOf, TimeZone } from "./zone.ts";

describe("local days of a time zone", () => {
  it.each([
    ["Europe/Berlin", "2025-03-30", "2025-03-29T23:00:00.000Z", 23],
    ["Europe/Berlin", "2025-10-26", "2025-10-25T22:00:00.000Z", 25],
    ["America/New_York", "2025-03-09", "2025-03-09T05:00:00.000Z", 23],
    ["America/New_York", "2025-11-02", "2025-11-02T04:00:00.000Z", 25],
    // The clocks skip from 00:00 to 01:00 here: the day starts at 01:00.
    ["America/Santiago", "2024-09-08", "2024-09-08T04:00:00.000Z", 23],
    ["Asia/Kathmandu", "2025-01-01", "2024-12-31T18:15:00.000Z", 24],
    ["UTC", "1970-01-01", "1970-01-01T00:00:00.000Z", 24],
  ])("%s %s starts at %s and lasts %d hours", (name, day, start, hours) => {
    const zone = TimeZone.of(name);
    const number = dayNumberOf(day);
    expect(new Date(zone.dayStart(number)).toISOString()).toBe(start);
    expect((zone.dayStart(number + 1) - zone.dayStart(number)) / 3_600_000).toBe(hours);
    expect(zone.dayKey(zone.dayStart(number))).toBe(day);
    expect(zone.dayNumber(zone.dayStart(number) - 1)).toBe(number - 1);
  });

  it("reads the first of a repeated hour and the end of a skipped one", () => {
    const berlin = TimeZone.of("Europe/Berlin");
    expect(new Date(berlin.instantOf(Date.UTC(2025, 9, 26, 2, 30))).toISOString()).toBe("2025-10-26T00:30:00.000Z");
    expect(new Date(berlin.instantOf(Date.UTC(2025, 2, 30, 2, 30))).toISOString()).toBe("2025-03-30T01:00:00.000Z");
    expect(berlin.hourOf(Date.UTC(2025, 2, 30, 1, 0))).toBe(3);
  });
});
