import { describe, expect, it } from "vitest";
import type { RepeatRule } from "./repeat.ts";
import { dayLabel, dueText, repeatSentence, shortDate, whenText } from "./task-texts.ts";

const MONDAY = "2025-03-10";

describe("day words", () => {
  it.each([
    [MONDAY, "Today", "Due today"],
    ["2025-03-11", "Tomorrow", "Due tomorrow"],
    ["2025-03-09", "Yesterday", "Due yesterday"],
    ["2025-03-16", "Sunday", "Due Sunday"],
    ["2025-03-17", "Mon, Mar 17", "Due Mon, Mar 17"],
    ["2025-03-03", "Mon, Mar 3", "Due Mon, Mar 3"],
    ["2026-01-01", "Thu, Jan 1, 2026", "Due Thu, Jan 1, 2026"],
  ])("%s", (day, label, due) => {
    expect([dayLabel(day, MONDAY), dueText(day, MONDAY)]).toEqual([label, due]);
  });

  it("marks a task's when", () => {
    expect([whenText("", false, MONDAY), whenText("someday", false, MONDAY), whenText(MONDAY, true, MONDAY), whenText("tomorrow", false, MONDAY)]).toEqual([
      "",
      "Someday",
      "This Evening",
      "",
    ]);
    expect(shortDate("0050-06-01", MONDAY)).toBe("Wed, Jun 1, 50");
  });
});

describe("repeat sentences", () => {
  const rule = (fields: Partial<RepeatRule>): RepeatRule => ({ unit: "day", every: 1, mode: "schedule", ...fields });
  it.each([
    [rule({}), "Repeats every day. Next: Tomorrow."],
    [rule({ every: 3 }), "Repeats every 3 days. Next: Thursday."],
    [rule({ unit: "week", every: 2, weekdays: [1, 4] }), "Repeats every 2 weeks on Monday and Thursday. Next: Thursday."],
    [rule({ unit: "week", weekdays: [1, 3, 5] }), "Repeats every week on Monday, Wednesday and Friday. Next: Wednesday."],
    [rule({ unit: "month", monthDay: 31 }), "Repeats every month on the 31st. Next: Mon, Mar 31."],
    [rule({ unit: "month", monthDay: 12 }), "Repeats every month on the 12th. Next: Wednesday."],
    [rule({ unit: "year" }), "Repeats every year. Next: Tue, Mar 10, 2026."],
    [rule({ mode: "afterCompletion" }), "Repeats a day after each completion. Next: Tomorrow."],
    [rule({ unit: "week", every: 2, mode: "afterCompletion" }), "Repeats 2 weeks after each completion. Next: Mon, Mar 24."],
    [rule({ end: MONDAY }), "Repeats every day, until Mon, Mar 10. This is the last one."],
  ])("%j", (repeat, sentence) => {
    expect(repeatSentence(repeat, MONDAY, MONDAY)).toBe(sentence);
  });
});
