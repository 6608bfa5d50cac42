import { describe, expect, it } from "vitest";
import { nextRepeatDate, readRepeatRule, validateRepeatRule, type RepeatRule } from "./repeat.ts";

const rule = (fields: Partial<RepeatRule>): RepeatRule => ({ unit: "day", every: 1, mode: "schedule", ...fields });

describe("next date of a repeat rule", () => {
  it.each([
    ["daily", rule({}), "2025-03-10", "2025-03-11"],
    ["every 3 days", rule({ every: 3 }), "2025-03-30", "2025-04-02"],
    ["weekly without weekdays", rule({ unit: "week", every: 2 }), "2025-03-10", "2025-03-24"],
    ["every 2 weeks on Monday and Thursday, from a Monday", rule({ unit: "week", every: 2, weekdays: [1, 4] }), "2025-03-10", "2025-03-13"],
    ["the same, from that Thursday", rule({ unit: "week", every: 2, weekdays: [1, 4] }), "2025-03-13", "2025-03-24"],
    ["weekly on Sunday from a Saturday", rule({ unit: "week", weekdays: [0] }), "2025-03-15", "2025-03-16"],
    ["monthly on day 31 from January 31", rule({ unit: "month", monthDay: 31 }), "2025-01-31", "2025-02-28"],
    ["the same in a leap year", rule({ unit: "month", monthDay: 31 }), "2024-01-31", "2024-02-29"],
    ["monthly on a later day of this month", rule({ unit: "month", monthDay: 20 }), "2025-03-10", "2025-03-20"],
    ["monthly by the base's day, every 3 months", rule({ unit: "month", every: 3 }), "2025-11-15", "2026-02-15"],
    ["yearly from February 29", rule({ unit: "year" }), "2024-02-29", "2025-02-28"],
    ["past the rule's end", rule({ end: "2025-03-10" }), "2025-03-10", null],
    ["on the rule's end", rule({ end: "2025-03-11" }), "2025-03-10", "2025-03-11"],
  ])("%s", (_name, repeat, base, expected) => {
    expect(nextRepeatDate(repeat, base, "2025-01-01")).toBe(expected);
  });

  it("counts from today after completion", () => {
    expect(nextRepeatDate(rule({ mode: "afterCompletion", every: 2 }), "2025-03-01", "2025-03-10")).toBe("2025-03-12");
  });
});

describe("repeat rule input", () => {
  it("cleans what it can and refuses a rule without a unit", () => {
    expect(validateRepeatRule({ unit: "week", every: 0, weekdays: [9, 1, 1, "2"], monthDay: 40, end: "later" })).toEqual({
      unit: "week",
      every: 1,
      mode: "schedule",
      weekdays: [1],
      monthDay: 31,
    });
    expect(validateRepeatRule(null)).toBeNull();
    expect(() => validateRepeatRule({ unit: "hour" })).toThrow("A repeat rule needs a unit of day, week, month or year.");
    expect(readRepeatRule({ unit: "hour" })).toBeNull();
  });
});
