// Which days each calendar view shows, and where Previous and Next go from a day.
import { addDays, dayInMonth, dayParts } from "./days.ts";
import { dayKeyOf, dayNumberOf, mondayIndex } from "./zone.ts";

export type CalendarView = "day" | "week" | "month" | "year";

export interface ViewSpan {
  /** First and last day shown, "YYYY-MM-DD". */
  first: string;
  last: string;
}

/** The day itself, its Monday-first week, its month, or its calendar year. */
export function viewSpan(view: CalendarView, day: string): ViewSpan {
  const { year } = dayParts(day);
  if (view === "day") return { first: day, last: day };
  if (view === "week") {
    const monday = dayKeyOf(dayNumberOf(day) - mondayIndex(dayNumberOf(day)));
    return { first: monday, last: addDays(monday, 6) };
  }
  if (view === "month") return { first: dayInMonth(day, 0, 1), last: dayInMonth(day, 0, 31) };
  const yearText = String(year).padStart(4, "0");
  return { first: `${yearText}-01-01`, last: `${yearText}-12-31` };
}

/** The day that Previous (-1) or Next (+1) moves to: a day, a week, a month (the day cut to its length) or a year. */
export function stepView(view: CalendarView, day: string, direction: -1 | 1): string {
  if (view === "day") return addDays(day, direction);
  if (view === "week") return addDays(day, 7 * direction);
  const months = view === "month" ? direction : 12 * direction;
  return dayInMonth(day, months, dayParts(day).day);
}
