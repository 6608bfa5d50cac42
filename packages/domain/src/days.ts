// Local calendar days written "YYYY-MM-DD", years 0001 to 9999. Day arithmetic runs on UTC
// midnights so that daylight-saving changes never shift a day.

const DAY_PATTERN = /^(\d{4})-(\d{2})-(\d{2})$/;
const MS_PER_DAY = 86_400_000;

export function isDay(value: unknown): value is string {
  if (typeof value !== "string") return false;
  const match = DAY_PATTERN.exec(value);
  if (!match) return false;
  const year = Number(match[1]);
  const month = Number(match[2]);
  const day = Number(match[3]);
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
  return new Date(utcMidnight(year, monthIndex + 1, 0)).getUTCDate();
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
