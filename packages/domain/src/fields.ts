// Lenient readers for values that come from storage or the server: a missing or mistyped field
// becomes its default instead of an error.

export function text(value: unknown, fallback = ""): string {
  return typeof value === "string" ? value : fallback;
}

export function num(value: unknown, fallback = 0): number {
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}

export function int(value: unknown, fallback = 0): number {
  return Math.round(num(value, fallback));
}

export function flag(value: unknown, fallback = false): boolean {
  return typeof value === "boolean" ? value : fallback;
}

const digit = (text: string, at: number) => text.charCodeAt(at) - 48;
const pair = (text: string, at: number) => digit(text, at) * 10 + digit(text, at + 1);

/**
 * Milliseconds of "YYYY-MM-DDTHH:MM:SS.sssZ", the form this store writes, or NaN for any other
 * text. Loading reads hundreds of thousands of these; this is about twice as fast as the general
 * date parser.
 */
function canonicalIso(text: string): number {
  if (text.length !== 24 || text.charCodeAt(10) !== 84 || text.charCodeAt(23) !== 90) return NaN;
  const year = pair(text, 0) * 100 + pair(text, 2);
  const month = pair(text, 5);
  const day = pair(text, 8);
  const hour = pair(text, 11);
  const minute = pair(text, 14);
  const second = pair(text, 17);
  const ms = digit(text, 20) * 100 + pair(text, 21);
  // NaN and out-of-range parts (a character that is not a digit among them) fail these checks.
  if (!(month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour <= 23 && minute <= 59 && second <= 59)) return NaN;
  // Date.UTC reads the years 0 to 99 as 1900 to 1999: those go to the general parser.
  if (!(year >= 100 && hour >= 0 && minute >= 0 && second >= 0 && ms >= 0 && ms <= 999)) return NaN;
  return Date.UTC(year, month - 1, day, hour, minute, second, ms);
}

/** An instant from a Date, an ISO 8601 text (the server's form with a space too) or milliseconds; none otherwise. */
export function instant(value: unknown): Date | null {
  let date: Date;
  if (value instanceof Date) date = value;
  else if (typeof value === "string") {
    if (value === "") return null;
    const fast = canonicalIso(value);
    if (!Number.isNaN(fast)) return new Date(fast);
    // The server writes "2025-03-10 09:00:00.000Z", with a space where ISO 8601 has a "T".
    date = new Date(value.charCodeAt(10) === 32 ? value.replace(" ", "T") : value);
  } else if (typeof value === "number") date = new Date(value);
  else return null;
  return Number.isNaN(date.getTime()) ? null : date;
}

export function texts(value: unknown): string[] {
  if (!Array.isArray(value) || value.length === 0) return [];
  return value.filter((item): item is string => typeof item === "string");
}

export function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}
