// Local calendar days written "YYYY-MM-DD", years 0001 to 9999. Day arithmetic runs on UTC
// midnights so that daylight-saving changes never shift a day.

const MS_PER_DAY = 86_400_000;
const MONTH_DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

const digitAt = (text: string, at: number) => {
  const code = text.charCodeAt(at) - 48;
  return code >= 0 && code <= 9 ? code : NaN;
};

// Read for every task by every list rule, so it parses by hand rather than through a pattern
// and a Date.
export function isDay(value: unknown): value is string {
  if (typeof value !== "string" || value.length !== 10 || value.charCodeAt(4) !== 45 || value.charCodeAt(7) !== 45) return false;
  const year = digitAt(value, 0) * 1000 + digitAt(value, 1) * 100 + digitAt(value, 2) * 10 + digitAt(value, 3);
  const month = digitAt(value, 5) * 10 + digitAt(value, 6);
  const day = digitAt(value, 8) * 10 + digitAt(value, 9);
  return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= monthLength(year, month - 1);
}

/** The local calendar day of an instant. */
export function localDay(at: Date | number): string {
  const date = new Date(at);
  return formatDay(date.getFullYear(), date.getMonth(), date.getDate());
}

export function formatDay(year: number, monthIndex: number, day: number): string {
  return `${String(year).padStart(4, "0")}-${String(monthIndex + 1).padStart(2, "0")}-${String(day).padStart(2, "0")}`;
}

/** Milliseconds of a UTC midnight; unlike Date.UTC, the years 0 to 99 stay as written. */
function utcMidnight(year: number, monthIndex: number, day: number): number {
  const date = new Date(0);
  date.setUTCFullYear(year, monthIndex, day);
  return date.getTime();
}

function toUtc(day: string): number {
  const [y, m, d] = day.split("-").map(Number) as [number, number, number];
  return utcMidnight(y, m - 1, d);
}

function fromUtc(ms: number): string {
  const date = new Date(ms);
  return formatDay(date.getUTCFullYear(), date.getUTCMonth(), date.getUTCDate());
}

export function addDays(day: string, count: number): string {
  return fromUtc(toUtc(day) + count * MS_PER_DAY);
}

/** Whole days from `from` to `to` (negative when `to` is earlier). */
export function daysBetween(from: string, to: string): number {
  return Math.round((toUtc(to) - toUtc(from)) / MS_PER_DAY);
}

/** 0 for Sunday to 6 for Saturday. */
export function weekday(day: string): number {
  return new Date(toUtc(day)).getUTCDay();
}

export function monthLength(year: number, monthIndex: number): number {
  if (monthIndex !== 1) return MONTH_DAYS[monthIndex] ?? NaN;
  return year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0) ? 29 : 28;
}

export function dayParts(day: string): { year: number; monthIndex: number; day: number } {
  const [y, m, d] = day.split("-").map(Number) as [number, number, number];
  return { year: y, monthIndex: m - 1, day: d };
}

/** The given day of the month `monthOffset` months after the day's month, cut to that month's length. */
export function dayInMonth(day: string, monthOffset: number, dayOfMonth: number): string {
  const parts = dayParts(day);
  const total = parts.year * 12 + parts.monthIndex + monthOffset;
  const year = Math.floor(total / 12);
  const monthIndex = total - year * 12;
  return formatDay(year, monthIndex, Math.min(dayOfMonth, monthLength(year, monthIndex)));
}

/** Moves an instant by whole local calendar days, keeping its local time of day. */
export function shiftInstantByDays(at: Date, count: number): Date {
  const moved = new Date(at.getTime());
  moved.setDate(moved.getDate() + count);
  return moved;
}
