import { describe, expect, it } from "vitest";
import { BERLIN, daysOf, entry, local, minutes, NEW_YORK, UTC } from "./calendar-fixtures.ts";
import { dailyTotals, focusHistory, heatLevels, monthGlance, yearView } from "./day-totals.ts";
import { addDays } from "./days.ts";
import { indexEntries } from "./entry-days.ts";
import { dayNumberOf, type TimeZone } from "./zone.ts";

const totalsOf = (zone: TimeZone, spans: [string, string | null][], from: string, to: string, now: string) =>
  Object.fromEntries(
    dailyTotals(daysOf(zone, spans), local(zone, from), local(zone, to), local(zone, now))
      .filter((total) => total.seconds > 0)
      .map((total) => [total.day, total.seconds]),
  );

describe("daily totals", () => {
  it.each([BERLIN, NEW_YORK])("cut an entry at local midnight in %s", (zone) => {
    expect(totalsOf(zone, [["2025-03-10 23:30", "2025-03-11 00:45"]], "2025-03-01", "2025-04-01", "2025-05-01")).toEqual({
      "2025-03-10": minutes(30),
      "2025-03-11": minutes(45),
    });
  });

  it("count a running entry up to now, across days", () => {
    expect(totalsOf(BERLIN, [["2025-03-10 22:00", null]], "2025-03-10", "2025-03-12", "2025-03-11 01:30")).toEqual({
      "2025-03-10": minutes(120),
      "2025-03-11": minutes(90),
    });
  });

  it("clip entries to the range", () => {
    const spans: [string, string | null][] = [
      ["2025-03-09 23:00", "2025-03-10 02:00"],
      ["2025-03-10 10:00", "2025-03-10 11:00"],
      ["2025-03-10 23:00", "2025-03-11 01:00"],
    ];
    expect(totalsOf(BERLIN, spans, "2025-03-10 00:30", "2025-03-10 10:30", "2025-04-01")).toEqual({ "2025-03-10": minutes(120) });
  });

  it.each([
    ["Europe/Berlin spring", BERLIN, "2025-03-30", 23],
    ["Europe/Berlin autumn", BERLIN, "2025-10-26", 25],
    ["America/New_York spring", NEW_YORK, "2025-03-09", 23],
    ["America/New_York autumn", NEW_YORK, "2025-11-02", 25],
  ])("give a clock-change day (%s) its real length", (_name, zone, day, hours) => {
    const totals = totalsOf(zone, [[`${day} 00:00`, `${addDays(day, 1)} 00:00`]], "2025-01-01", "2026-01-01", "2026-01-01");
    expect(totals).toEqual({ [day]: hours * 3600 });
  });

  it("round each day's total at the end, not each piece", () => {
    const at = local(UTC, "2025-03-10 10:00");
    const pieces = [
      entry(UTC, "2025-03-10 10:00", "2025-03-10 10:00", { start: new Date(at), end: new Date(at + 500) }),
      entry(UTC, "2025-03-10 11:00", "2025-03-10 11:00", { start: new Date(at + 3_600_000), end: new Date(at + 3_600_600) }),
    ];
    const totals = dailyTotals(indexEntries(pieces, UTC), local(UTC, "2025-03-10"), local(UTC, "2025-03-11"), at);
    expect(totals).toEqual([{ day: "2025-03-10", dayNumber: dayNumberOf("2025-03-10"), seconds: 1 }]);
  });
});

describe("heat levels", () => {
  it.each([
    ["nothing positive", [0, 0, -5], [0, 0, 0]],
    ["one day", [0, 600, 0], [0, 1, 0]],
    ["the example", [600, 1200, 1800, 2400, 3000], [1, 1, 2, 3, 4]],
    ["ties", [60, 60, 60, 60], [1, 1, 1, 1]],
    ["two values", [100, 200], [1, 2]],
    ["quartile positions of eight", [1, 2, 3, 4, 5, 6, 7, 8, 0], [1, 1, 1, 2, 2, 3, 3, 4, 0]],
  ])("%s", (_name, totals, levels) => {
    expect(heatLevels(totals)).toEqual(levels);
  });
});

describe("year view", () => {
  it("heads the year with its total and days, and totals each month", () => {
    const days = daysOf(BERLIN, [
      ["2025-01-31 23:00", "2025-02-01 01:00"],
      ["2025-02-10 09:00", "2025-02-10 10:30"],
      ["2024-12-31 10:00", "2024-12-31 12:00"],
    ]);
    const year = yearView(days, 2025, local(BERLIN, "2025-06-01 12:00"));
    expect(year.heading).toBe("3h 30m focused over 3 days");
    expect(year.days).toHaveLength(365);
    expect(year.months.slice(0, 3).map((month) => month.seconds)).toEqual([3600, 3600 + 5400, 0]);
    // January 2025 starts on a Wednesday: its first week has two empty places.
    expect(year.months[0]!.weeks[0]!.map((day) => day?.day ?? null)).toEqual([null, null, "2025-01-01", "2025-01-02", "2025-01-03", "2025-01-04", "2025-01-05"]);
    expect(year.days.find((day) => day.day === "2025-02-10")!.level).toBe(3);
  });

  it("says so when nothing was tracked, and counts one day as a day", () => {
    const now = local(NEW_YORK, "2025-06-01 12:00");
    expect(yearView(daysOf(NEW_YORK, []), 2025, now).heading).toBe("Nothing tracked this year yet");
    expect(yearView(daysOf(NEW_YORK, [["2025-05-31 09:00", null]]), 2025, now).heading).toBe("27h focused over 2 days");
    expect(yearView(daysOf(NEW_YORK, [["2025-05-31 09:00", "2025-05-31 09:45"]]), 2025, now).heading).toBe("45m focused over 1 day");
  });
});

describe("month at a glance", () => {
  it("marks today and the days after it, and offers no next month from the current one", () => {
    const days = daysOf(BERLIN, [
      ["2025-03-03 09:00", "2025-03-03 10:00"],
      ["2025-03-20 09:00", "2025-03-20 10:00"],
    ]);
    const now = local(BERLIN, "2025-03-12 15:00");
    const glance = monthGlance(days, 2025, 2, now);
    const cells = glance.weeks.flat().filter((cell) => cell !== null);
    expect(cells).toHaveLength(31);
    expect(cells.find((cell) => cell.today)!.day).toBe("2025-03-12");
    expect(cells.filter((cell) => cell.future)).toHaveLength(19);
    // An entry planned ahead is not yet focus.
    expect(glance.heading).toBe("1h focused over 1 day");
    expect(glance.hasNext).toBe(false);
    expect(monthGlance(days, 2025, 1, now)).toMatchObject({ heading: "Nothing tracked yet", hasNext: true });
  });
});

describe("focus history", () => {
  it("lays the last twelve months out as Monday-first weeks up to today", () => {
    const days = daysOf(UTC, [
      ["2024-03-10 09:00", "2024-03-10 10:00"],
      ["2025-03-11 09:00", null],
    ]);
    // Wednesday 12 March 2025: the range starts on Tuesday 12 March 2024.
    const history = focusHistory(days, local(UTC, "2025-03-12 08:00"));
    const first = history.weeks[0]!;
    expect(first[0]).toBeNull();
    expect(first[1]!.day).toBe("2024-03-12");
    const last = history.weeks.at(-1)!;
    expect(last.map((cell) => cell?.day ?? null)).toEqual(["2025-03-10", "2025-03-11", "2025-03-12", null, null, null, null]);
    expect(last[1]!.seconds).toBe(15 * 3600);
    expect(last[2]).toMatchObject({ seconds: 8 * 3600, today: true, level: 1 });
    expect(history.heading).toBe("23h focused over 2 days");
  });
});
