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

/** An instant from a Date, an ISO 8601 text (the server's form with a space too) or milliseconds; none otherwise. */
export function instant(value: unknown): Date | null {
  let date: Date;
  if (value instanceof Date) date = value;
  else if (typeof value === "string") {
    if (value === "") return null;
    // The server writes "2025-03-10 09:00:00.000Z", with a space where ISO 8601 has a "T".
    date = new Date(value.charCodeAt(10) === 32 ? value.replace(" ", "T") : value);
  } else if (typeof value === "number") date = new Date(value);
  else return null;
  return Number.isNaN(date.getTime()) ? null : date;
}

export function texts(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [];
}

export function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}
