import { addDays, dayInMonth, dayParts, daysBetween, isDay, weekday } from "./days.ts";
import { fail } from "./errors.ts";
import { isObject } from "./fields.ts";

export type RepeatUnit = "day" | "week" | "month" | "year";

export interface RepeatRule {
  unit: RepeatUnit;
  /** At least 1. */
  every: number;
  mode: "schedule" | "afterCompletion";
  /** 0 (Sunday) to 6. */
  weekdays?: number[];
  /** 1 to 31. */
  monthDay?: number;
  /** The last day the rule may fall on. */
  end?: string;
}

export const REPEAT_UNIT_ERROR = "A repeat rule needs a unit of day, week, month or year.";
const UNITS: readonly string[] = ["day", "week", "month", "year"];

function normalize(raw: Record<string, unknown>): RepeatRule | null {
  if (typeof raw.unit !== "string" || !UNITS.includes(raw.unit)) return null;
  const every = typeof raw.every === "number" && Number.isFinite(raw.every) ? Math.floor(raw.every) : 1;
  const rule: RepeatRule = {
    unit: raw.unit as RepeatUnit,
    every: every < 1 ? 1 : every,
    mode: raw.mode === "afterCompletion" ? "afterCompletion" : "schedule",
  };
  if (Array.isArray(raw.weekdays)) {
    const days = raw.weekdays.filter((d): d is number => Number.isInteger(d) && d >= 0 && d <= 6);
    const unique = [...new Set(days)].sort((a, b) => a - b);
    if (unique.length > 0) rule.weekdays = unique;
  }
  if (typeof raw.monthDay === "number" && Number.isFinite(raw.monthDay) && raw.monthDay >= 1) {
    rule.monthDay = Math.min(31, Math.floor(raw.monthDay));
  }
  if (isDay(raw.end)) rule.end = raw.end;
  return rule;
}

/** A stored or server rule; anything unusable reads as no rule. */
export function readRepeatRule(value: unknown): RepeatRule | null {
  return isObject(value) ? normalize(value) : null;
}

/** A rule given by the user: none stays none, a rule without a valid unit is refused. */
export function validateRepeatRule(value: unknown): RepeatRule | null {
  if (value === null || value === undefined) return null;
  const rule = isObject(value) ? normalize(value) : null;
  return rule ?? fail(REPEAT_UNIT_ERROR);
}

/** The day a rule falls on next after `baseDay`, or none once that lies past the rule's end. */
export function nextRepeatDate(rule: RepeatRule, baseDay: string, today: string): string | null {
  const base = rule.mode === "afterCompletion" ? today : baseDay;
  const next = nextFrom(rule, base);
  if (rule.end !== undefined && next > rule.end) return null;
  return next;
}

function nextFrom(rule: RepeatRule, base: string): string {
  switch (rule.unit) {
    case "day":
      return addDays(base, rule.every);
    case "week":
      return rule.weekdays ? nextWeekday(rule.weekdays, rule.every, base) : addDays(base, 7 * rule.every);
    case "month": {
      const target = rule.monthDay ?? dayParts(base).day;
      const thisMonth = dayInMonth(base, 0, target);
      return thisMonth > base ? thisMonth : dayInMonth(base, rule.every, target);
    }
    case "year":
      return dayInMonth(base, 12 * rule.every, dayParts(base).day);
  }
}

function nextWeekday(weekdays: number[], every: number, base: string): string {
  const weekStart = addDays(base, -weekday(base));
  const last = 7 * every + 7;
  for (let offset = 1; offset <= last; offset++) {
    const day = addDays(base, offset);
    const weeks = Math.floor(daysBetween(weekStart, day) / 7);
    if (weekdays.includes(weekday(day)) && weeks % every === 0) return day;
  }
  // Unreachable with at least one weekday: some day of the next matching week always qualifies.
  return addDays(base, 7 * every);
}
