import { describe, expect, it } from "vitest";
import { stepView, viewSpan, type CalendarView } from "./calendar-views.ts";

describe("calendar views", () => {
  it.each([
    ["day", "2025-03-12", "2025-03-12", "2025-03-12"],
    ["week", "2025-03-12", "2025-03-10", "2025-03-16"],
    ["week of a Sunday", "2025-03-16", "2025-03-10", "2025-03-16"],
    ["week across a year", "2025-01-01", "2024-12-30", "2025-01-05"],
    ["month", "2024-02-10", "2024-02-01", "2024-02-29"],
    ["year", "2025-07-04", "2025-01-01", "2025-12-31"],
  ])("a %s shows its days", (name, day, first, last) => {
    expect(viewSpan(name.split(" ")[0] as CalendarView, day)).toEqual({ first, last });
  });

  it.each([
    ["day", "2025-03-01", -1, "2025-02-28"],
    ["week", "2025-03-12", 1, "2025-03-19"],
    ["month", "2025-01-31", 1, "2025-02-28"],
    ["month", "2025-03-31", -1, "2025-02-28"],
    ["year", "2024-02-29", 1, "2025-02-28"],
  ] as const)("%s from %s by %d goes to %s", (view, day, direction, expected) => {
    expect(stepView(view, day, direction)).toBe(expected);
  });
});
