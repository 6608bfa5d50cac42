// The words the task screens show for days, due dates and repeat rules, in one place so that they
// read alike everywhere.
import { addDays, dayParts, daysBetween, isDay, weekday } from "./days.ts";
import { nextRepeatDate, type RepeatRule } from "./repeat.ts";

export const WEEKDAY_NAMES = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"] as const;
export const MONTH_NAMES = [
  "January",
  "February",
  "March",
  "April",
  "May",
  "June",
  "July",
  "August",
  "September",
  "October",
  "November",
  "December",
] as const;

const short = (name: string) => name.slice(0, 3);

/** "Tue, Mar 11", with the year when it is not today's year: "Fri, Dec 25, 2026". */
export function shortDate(day: string, today: string): string {
  const { year, monthIndex, day: date } = dayParts(day);
  const text = `${short(WEEKDAY_NAMES[weekday(day)]!)}, ${short(MONTH_NAMES[monthIndex]!)} ${date}`;
  return year === dayParts(today).year ? text : `${text}, ${year}`;
}

/** "Today", "Tomorrow", "Yesterday", the weekday's name within the coming week, else the short date. */
export function dayLabel(day: string, today: string): string {
  const offset = daysBetween(today, day);
  if (offset === 0) return "Today";
  if (offset === 1) return "Tomorrow";
  if (offset === -1) return "Yesterday";
  if (offset > 1 && offset < 7) return WEEKDAY_NAMES[weekday(day)]!;
  return shortDate(day, today);
}

/** A month's heading: "April", or "April 2026" in another year. */
export function monthLabel(year: number, monthIndex: number, today: string): string {
  const name = MONTH_NAMES[monthIndex]!;
  return year === dayParts(today).year ? name : `${name} ${year}`;
}

/** The mark of a task's `when` ("", "someday" or a day): none for "". */
export function whenText(when: string, evening: boolean, today: string): string {
  if (when === "someday") return "Someday";
  if (!isDay(when)) return "";
  if (when === today && evening) return "This Evening";
  return dayLabel(when, today);
}

/** "Due today", "Due Friday", "Due yesterday", "Due Tue, Mar 4". */
export function dueText(due: string, today: string): string {
  const label = dayLabel(due, today);
  return `Due ${/^(Today|Tomorrow|Yesterday)$/.test(label) ? label.toLowerCase() : label}`;
}

const UNIT_WORDS: Record<RepeatRule["unit"], [string, string]> = {
  day: ["day", "days"],
  week: ["week", "weeks"],
  month: ["month", "months"],
  year: ["year", "years"],
};

function ordinal(n: number): string {
  const tens = n % 100;
  if (tens >= 11 && tens <= 13) return `${n}th`;
  return `${n}${["th", "st", "nd", "rd"][n % 10] ?? "th"}`;
}

function list(words: string[]): string {
  return words.length <= 1 ? (words[0] ?? "") : `${words.slice(0, -1).join(", ")} and ${words.at(-1)}`;
}

/** "every 2 weeks on Monday and Thursday", "3 days after each completion". */
export function repeatRuleText(rule: RepeatRule): string {
  const [one, many] = UNIT_WORDS[rule.unit];
  const span = rule.every === 1 ? one : `${rule.every} ${many}`;
  let text = rule.mode === "afterCompletion" ? `${rule.every === 1 ? `a ${one}` : span} after each completion` : `every ${span}`;
  if (rule.unit === "week" && rule.weekdays) text += ` on ${list(rule.weekdays.map((d) => WEEKDAY_NAMES[d]!))}`;
  if (rule.unit === "month" && rule.monthDay) text += ` on the ${ordinal(rule.monthDay)}`;
  return text;
}

/**
 * The sentence under a repeat rule: what it does and when the next instance falls if the task is
 * completed today. `base` is the day the rule counts from (see `repeatBaseOf`).
 */
export function repeatSentence(rule: RepeatRule, base: string, today: string): string {
  let text = `Repeats ${repeatRuleText(rule)}`;
  if (rule.end) text += `, until ${shortDate(rule.end, today)}`;
  const next = nextRepeatDate(rule, base, today);
  return next === null || !isDay(next) ? `${text}. This is the last one.` : `${text}. Next: ${dayLabel(next, today)}.`;
}

/** The next seven days after today, for Upcoming's day headings. */
export function comingWeek(today: string): string[] {
  return Array.from({ length: 7 }, (_, i) => addDays(today, i + 1));
}
