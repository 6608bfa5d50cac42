// The reader of the day-or-time phrases typed at the end of a quick entry line ("tomorrow",
// "fri 3pm", "in 2 weeks"). Days are local calendar days; `today` is the local date of now.
import { addDays, dayInMonth, dayParts, formatDay, isDay, weekday } from "./days.ts";

/** What a phrase says: a `when` ("" for no date, "someday" or a day; absent for a time alone), and a time "HH:MM". */
export interface PhraseResult {
  when?: string;
  evening?: boolean;
  time?: string;
}

const WEEKDAYS: Record<string, number> = {};
["sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"].forEach((name, index) => {
  WEEKDAYS[name] = index;
  WEEKDAYS[name.slice(0, 3)] = index;
});
Object.assign(WEEKDAYS, { tues: 2, thur: 4, thurs: 4 });

const MONTHS: Record<string, number> = {};
["january", "february", "march", "april", "may", "june", "july", "august", "september", "october", "november", "december"].forEach(
  (name, index) => {
    MONTHS[name] = index;
    MONTHS[name.slice(0, 3)] = index;
  },
);
MONTHS.sept = 8;

const WEEKDAY_NAMES = Object.keys(WEEKDAYS).join("|");
const MONTH_NAMES = Object.keys(MONTHS).join("|");
const ENDING = "(?:st|nd|rd|th)?";

const TIME = /(?<=^| )(at )?(\d{1,2})(?::(\d{2}))?(?: ?(am|pm|a\.m\.|p\.m\.))?(?= |$)/g;
const RELATIVE = /^(?:in )?(a|an|\d+) (day|week|month|year)s?$/;
const WEEKDAY = new RegExp(`^(?:(?:next|this) )?(${WEEKDAY_NAMES})(?: (evening|night))?$`);
const ISO_DAY = /^\d{4}-\d{2}-\d{2}$/;
const NUMERIC = /^(\d{1,2})\/(\d{1,2})(?:\/(\d{4}|\d{2}))?$/;
const MONTH_FIRST = new RegExp(`^(${MONTH_NAMES})\\.? (\\d{1,2})${ENDING}(?: (\\d{4}))?$`);
const DAY_FIRST = new RegExp(`^(\\d{1,2})${ENDING} (${MONTH_NAMES})\\.?(?: (\\d{4}))?$`);

const pad = (n: number) => String(n).padStart(2, "0");

/**
 * Finds the first time in a phrase and cuts it out. A number counts as a time only with an am/pm
 * mark, minutes or a leading "at" ("Room 101" has none); hours above 23 or minutes above 59 are
 * skipped. The phrase comes back lower-cased with single spaces.
 */
export function extractTime(phrase: string): { time: string | null; rest: string } {
  const text = phrase.toLowerCase().replace(/\s+/g, " ");
  TIME.lastIndex = 0;
  for (let match = TIME.exec(text); match; match = TIME.exec(text)) {
    const [whole, at, h, m, mark] = match;
    let hours = Number(h);
    const minutes = m === undefined ? 0 : Number(m);
    if ((at || m !== undefined || mark) && hours <= 23 && minutes <= 59) {
      if (mark?.startsWith("p") && hours < 12) hours += 12;
      if (mark?.startsWith("a") && hours === 12) hours = 0;
      return { time: `${pad(hours)}:${pad(minutes)}`, rest: text.slice(0, match.index) + text.slice(match.index + whole.length) };
    }
    TIME.lastIndex = match.index + 1;
  }
  return { time: null, rest: text };
}

/** Monday of the week after today's (weeks start on Monday). */
function nextWeekMonday(today: string): string {
  return addDays(today, 7 - ((weekday(today) + 6) % 7));
}

/** The next such weekday after today; on that weekday itself, the one a week later. */
function nextWeekday(today: string, target: number): string {
  return addDays(today, (target - weekday(today) + 7) % 7 || 7);
}

function dayOf(year: number, monthIndex: number, day: number): string | null {
  const text = formatDay(year, monthIndex, day);
  return isDay(text) ? text : null;
}

/** A month and day without a year: this year's, or next year's once it has passed; it must exist in that year. */
function comingDay(monthIndex: number, day: number, yearText: string | undefined, today: string): string | null {
  if (yearText !== undefined) return dayOf(Number(yearText), monthIndex, day);
  const now = dayParts(today);
  const passed = monthIndex < now.monthIndex || (monthIndex === now.monthIndex && day < now.day);
  return dayOf(now.year + (passed ? 1 : 0), monthIndex, day);
}

/** Any count of days, weeks, months or years from today; none once that leaves the years 0001 to 9999. */
function relativeDay(today: string, count: number, unit: string): string | null {
  if (!Number.isSafeInteger(count) || count > 3_660_000) return null;
  const result =
    unit === "day" ? addDays(today, count) : unit === "week" ? addDays(today, 7 * count) : dayInMonth(today, unit === "month" ? count : 12 * count, dayParts(today).day);
  return isDay(result) ? result : null;
}

/** The day a phrase without its time names ("" for no date), with its evening flag; none for anything else. */
function readDay(rest: string, today: string): { when: string; evening?: boolean } | null {
  switch (rest) {
    case "today":
    case "now":
      return { when: today };
    case "tonight":
    case "this evening":
    case "evening":
      return { when: today, evening: true };
    case "tomorrow":
    case "tmrw":
    case "tmr":
      return { when: addDays(today, 1) };
    case "tomorrow evening":
    case "tomorrow night":
      return { when: addDays(today, 1), evening: true };
    case "yesterday":
      return { when: addDays(today, -1) };
    case "next week":
      return { when: nextWeekMonday(today) };
    case "next month":
      return { when: dayInMonth(today, 1, 1) };
    case "next year":
      return { when: formatDay(dayParts(today).year + 1, 0, 1) };
  }
  let match = RELATIVE.exec(rest);
  if (match) {
    const when = relativeDay(today, match[1] === "a" || match[1] === "an" ? 1 : Number(match[1]), match[2]!);
    return when ? { when } : null;
  }
  match = WEEKDAY.exec(rest);
  if (match) return { when: nextWeekday(today, WEEKDAYS[match[1]!]!), ...(match[2] ? { evening: true } : {}) };
  if (ISO_DAY.test(rest)) return isDay(rest) ? { when: rest } : null;
  let day: string | null | undefined;
  if ((match = NUMERIC.exec(rest))) {
    const year = match[3]?.length === 2 ? `20${match[3]}` : match[3];
    day = comingDay(Number(match[1]) - 1, Number(match[2]), year, today);
  } else if ((match = MONTH_FIRST.exec(rest))) day = comingDay(MONTHS[match[1]!]!, Number(match[2]), match[3], today);
  else if ((match = DAY_FIRST.exec(rest))) day = comingDay(MONTHS[match[2]!]!, Number(match[1]), match[3], today);
  return day ? { when: day } : null;
}

/** Reads a day or time phrase on `today`; none when it says neither. */
export function readPhrase(phrase: string, today: string): PhraseResult | null {
  const { time, rest: cut } = extractTime(phrase);
  const rest = cut
    .trimStart()
    .replace(/^(?:on|for|by)(?: |$)/, "")
    .replace(/,/g, "")
    .replace(/ +/g, " ")
    .trim();
  if (rest === "") return time ? { time } : null;
  if (rest === "someday" || rest === "later" || rest === "some day") return { when: "someday" };
  if (["anytime", "any time", "no date", "none", "clear"].includes(rest)) return { when: "" };
  const day = readDay(rest, today);
  if (!day) return null;
  return time ? { ...day, time } : day;
}
