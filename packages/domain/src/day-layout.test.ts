import { describe, expect, it } from "vitest";
import { BERLIN, daysOf, local, NEW_YORK, UTC } from "./calendar-fixtures.ts";
import { dayColumns, weekStart, type Block } from "./day-layout.ts";
import { dayNumberOf, type TimeZone } from "./zone.ts";

const DAY = 24 * 60;

/** The blocks of one day as [minutes from midnight, height in minutes, left, width, lanes], in the day's order. */
function layout(zone: TimeZone, spans: [string, string | null][], day: string, now = "2030-01-01") {
  const [column] = dayColumns(daysOf(zone, spans), dayNumberOf(day), 1, local(zone, now));
  return column!.blocks.map((block: Block) => [
    Math.round(block.top * DAY),
    Math.round(block.height * DAY),
    block.left,
    block.width,
    block.lanes,
  ]);
}

describe("day column layout", () => {
  it("shares lanes between overlapping entries and gives a short entry 15 minutes", () => {
    expect(
      layout(
        UTC,
        [
          ["2025-03-10 10:00", "2025-03-10 11:00"],
          ["2025-03-10 10:30", "2025-03-10 12:00"],
          ["2025-03-10 12:00", "2025-03-10 12:10"],
        ],
        "2025-03-10",
      ),
    ).toEqual([
      [600, 60, 0, 0.5, 2],
      [630, 90, 0.5, 0.5, 2],
      [720, 15, 0, 1, 1],
    ]);
  });

  it("spreads a block over the free lanes to its right and stops at the first taken one", () => {
    // A runs long in lane 0; B and then D take lane 1; C sits beside B in lane 2, so D spreads over it.
    const blocks = layout(
      UTC,
      [
        ["2025-03-10 09:00", "2025-03-10 12:00"],
        ["2025-03-10 09:00", "2025-03-10 10:00"],
        ["2025-03-10 09:30", "2025-03-10 10:00"],
        ["2025-03-10 10:00", "2025-03-10 11:00"],
      ],
      "2025-03-10",
    );
    expect(blocks).toEqual([
      [540, 180, 0, 1 / 3, 3],
      [540, 60, 1 / 3, 1 / 3, 3],
      [570, 30, 2 / 3, 1 / 3, 3],
      [600, 60, 1 / 3, 2 / 3, 3],
    ]);
  });

  it("keeps ten overlapping entries, a 5-minute one and one ending at midnight apart", () => {
    const spans: [string, string | null][] = Array.from({ length: 10 }, (_, i) => [`2025-03-10 09:0${i}`, "2025-03-10 11:00"] as [string, string]);
    spans.push(["2025-03-10 11:00", "2025-03-10 11:05"], ["2025-03-10 23:00", "2025-03-11 00:00"], ["2025-03-10 23:55", "2025-03-11 00:00"]);
    const blocks = layout(UTC, spans, "2025-03-10");
    expect(blocks.slice(0, 10).map(([, , left, width, lanes]) => [left, width, lanes])).toEqual(
      Array.from({ length: 10 }, (_, i) => [i / 10, 1 / 10, 10]),
    );
    expect(blocks.slice(10)).toEqual([
      [660, 15, 0, 1, 1],
      [1380, 60, 0, 0.5, 2],
      // Its 15 minutes would reach past midnight: the block stops at the day's end.
      [1435, 5, 0.5, 0.5, 2],
    ]);
    expect(layout(UTC, spans, "2025-03-11")).toEqual([]);
  });

  it("draws a running entry up to now", () => {
    expect(layout(BERLIN, [["2025-03-10 09:00", null]], "2025-03-10", "2025-03-10 10:30")).toEqual([[540, 90, 0, 1, 1]]);
  });

  it.each([
    ["Europe/Berlin", BERLIN, "2025-10-26", 25],
    ["America/New_York", NEW_YORK, "2025-03-09", 23],
  ])("places blocks by the real length of a clock-change day in %s", (_name, zone, day, hours) => {
    const [column] = dayColumns(daysOf(zone, [[`${day} 12:00`, `${day} 13:00`]]), dayNumberOf(day), 1, local(zone, "2030-01-01"));
    expect((column!.end - column!.start) / 3_600_000).toBe(hours);
    // Local noon is 13 hours into a 25-hour day and 11 into a 23-hour one.
    expect(column!.blocks[0]!.top).toBeCloseTo((hours === 25 ? 13 : 11) / hours);
    expect(column!.blocks[0]!.height).toBeCloseTo(1 / hours);
    expect(column!.hours.map((mark) => mark.hour)).toHaveLength(hours);
  });

  it("starts weeks on Monday", () => {
    expect(weekStart(dayNumberOf("2025-03-16"))).toBe(dayNumberOf("2025-03-10"));
    expect(weekStart(dayNumberOf("2025-03-10"))).toBe(dayNumberOf("2025-03-10"));
  });
});
