// Daily totals and their heat: the year view, the month at a glance and the focus history.
import { dayInMonth } from "./days.ts";
import { formatDurationShort } from "./durations.ts";
import type { EntryDays } from "./entry-days.ts";
import { dayKeyOf, dayNumberOf, mondayIndex, type TimeZone } from "./zone.ts";

export interface DayTotal {
  /** "YYYY-MM-DD". */
  day: string;
  /** Days since 1970-01-01. */
  dayNumber: number;
  /** Whole seconds. */
  seconds: number;
}

export interface HeatDay extends DayTotal {
  /** 0 (nothing) to 4. */
  level: number;
  today: boolean;
  future: boolean;
}

/** Every local day that [from, to) touches, with the seconds tracked in it (running entries up to `now`). */
export function dailyTotals(days: EntryDays, from: number, to: number, now: number): DayTotal[] {
  if (!(to > from)) return [];
  const zone = days.zone;
  const totals: DayTotal[] = [];
  const last = zone.dayNumber(to - 1);
  for (let day = zone.dayNumber(from); day <= last; day++) {
    totals.push({ day: dayKeyOf(day), dayNumber: day, seconds: Math.round(days.measure(day, now, from, to) / 1000) });
  }
  return totals;
}

/**
 * Levels 0 to 4: 0 for nothing, otherwise 1 plus the number of quartiles of the positive totals
 * (the values at positions ⌊q·n⌋ for q = ¼, ½, ¾) that the total exceeds.
 */
export function heatLevels(totals: readonly number[]): number[] {
  const positive = totals.filter((total) => total > 0).sort((a, b) => a - b);
  const n = positive.length;
  if (n === 0) return totals.map(() => 0);
  const thresholds = [0.25, 0.5, 0.75].map((q) => positive[Math.min(Math.floor(q * n), n - 1)]!);
  return totals.map((total) => (total > 0 ? 1 + thresholds.filter((threshold) => total > threshold).length : 0));
}

/** "12h 5m focused over 9 days", or `empty` when no day has time. */
export function totalHeading(totals: readonly DayTotal[], empty: string): string {
  let seconds = 0;
  let active = 0;
  for (const total of totals) {
    seconds += total.seconds;
    if (total.seconds > 0) active++;
  }
  if (active === 0) return empty;
  return `${formatDurationShort(seconds)} focused over ${active} ${active === 1 ? "day" : "days"}`;
}

export const NOTHING_THIS_YEAR = "Nothing tracked this year yet";
export const NOTHING_YET = "Nothing tracked yet";

function withHeat(totals: readonly DayTotal[], today: number): HeatDay[] {
  const levels = heatLevels(totals.map((total) => total.seconds));
  return totals.map((total, i) => ({ ...total, level: levels[i]!, today: total.dayNumber === today, future: total.dayNumber > today }));
}

/** Monday-first weeks covering [first, last]; days outside them are none. */
export function mondayWeeks<T>(first: number, last: number, cell: (day: number) => T | null): (T | null)[][] {
  const weeks: (T | null)[][] = [];
  for (let monday = first - mondayIndex(first); monday <= last; monday += 7) {
    const week: (T | null)[] = [];
    for (let day = monday; day < monday + 7; day++) week.push(day >= first && day <= last ? cell(day) : null);
    weeks.push(week);
  }
  return weeks;
}

function monthDays(year: number, monthIndex: number): { first: number; last: number } {
  const first = Math.round(Date.UTC(year, monthIndex, 1) / 86_400_000);
  const next = Math.round(Date.UTC(year, monthIndex + 1, 1) / 86_400_000);
  return { first, last: next - 1 };
}

export interface MonthHeat {
  year: number;
  monthIndex: number;
  seconds: number;
  /** Monday-first weeks of the month; days of other months are none. */
  weeks: (HeatDay | null)[][];
}

export interface YearView {
  year: number;
  heading: string;
  days: HeatDay[];
  months: MonthHeat[];
}

/** The calendar year's daily totals, their heat over the year, the heading and the month totals. */
export function yearView(days: EntryDays, year: number, now: number): YearView {
  const zone = days.zone;
  const first = monthDays(year, 0).first;
  const last = monthDays(year, 11).last;
  const heat = withHeat(dailyTotals(days, zone.dayStart(first), zone.dayStart(last + 1), now), zone.dayNumber(now));
  const byDay = (day: number) => heat[day - first]!;
  const months: MonthHeat[] = [];
  for (let monthIndex = 0; monthIndex < 12; monthIndex++) {
    const span = monthDays(year, monthIndex);
    let seconds = 0;
    for (let day = span.first; day <= span.last; day++) seconds += byDay(day).seconds;
    months.push({ year, monthIndex, seconds, weeks: mondayWeeks(span.first, span.last, byDay) });
  }
  return { year, heading: totalHeading(heat, NOTHING_THIS_YEAR), days: heat, months };
}

export interface MonthGlance extends MonthHeat {
  heading: string;
  /** False on the current month (and later ones). */
  hasNext: boolean;
}

/** Insights' month at a glance: the month's days up to now, with heat over them. */
export function monthGlance(days: EntryDays, year: number, monthIndex: number, now: number): MonthGlance {
  const zone = days.zone;
  const today = zone.dayNumber(now);
  const span = monthDays(year, monthIndex);
  const to = Math.min(zone.dayStart(span.last + 1), now);
  const totals = dailyTotals(days, zone.dayStart(span.first), to, now);
  const known = new Map(withHeat(totals, today).map((day) => [day.dayNumber, day]));
  const cell = (day: number): HeatDay =>
    known.get(day) ?? { day: dayKeyOf(day), dayNumber: day, seconds: 0, level: 0, today: day === today, future: day > today };
  const seconds = totals.reduce((sum, total) => sum + total.seconds, 0);
  return {
    year,
    monthIndex,
    seconds,
    weeks: mondayWeeks(span.first, span.last, cell),
    heading: totalHeading(totals, NOTHING_YET),
    hasNext: span.last < today,
  };
}

/** The start of the day twelve months before today's (the 29th of February becomes the 28th). */
export function twelveMonthsBack(zone: TimeZone, now: number): number {
  const today = zone.dayKey(now);
  const back = dayInMonth(today, -12, Number(today.slice(8)));
  return zone.dayStart(dayNumberOf(back));
}

export interface FocusHistory {
  /** Monday-first week columns from the week twelve months back to this week; days outside are none. */
  weeks: (HeatDay | null)[][];
  heading: string;
}

/** The last twelve months as week columns with their heat. */
export function focusHistory(days: EntryDays, now: number): FocusHistory {
  const zone = days.zone;
  const from = twelveMonthsBack(zone, now);
  const today = zone.dayNumber(now);
  const heat = withHeat(dailyTotals(days, from, now, now), today);
  const first = zone.dayNumber(from);
  return {
    weeks: mondayWeeks(first, today, (day) => heat[day - first] ?? null),
    heading: totalHeading(heat, NOTHING_YET),
  };
}
