// How lengths of time are read from the user and written back.

const CLOCK = /^(\d{1,3}):(\d{1,2})(?::(\d{1,2}))?$/;
const NUMBER = String.raw`(?:\d+(?:[.,]\d*)?|[.,]\d+)`;
const UNIT = "(?:hours|hour|hrs|hr|h|minutes|minute|mins|min|m|seconds|second|secs|sec|s)";
const GROUPS = new RegExp(`^(?:\\s*${NUMBER}\\s*${UNIT})+$`);
const GROUP = new RegExp(`(${NUMBER})\\s*(${UNIT})`, "g");
const DECIMAL = /^(?:\d+[.,]\d*|[.,]\d+)$/;
const DIGITS = /^\d+$/;

const toNumber = (text: string) => Number(text.replace(",", "."));

/**
 * Reads a typed length of time as whole seconds: "1:30", "1:30:15", "1h 30m", "90 min", "1.5"
 * or "1,5" (hours), "90" (minutes). None for anything else.
 */
export function parseDuration(input: string): number | null {
  const text = input.trim().toLowerCase();
  if (text === "") return null;
  const clock = CLOCK.exec(text);
  if (clock) {
    const minutes = Number(clock[2]);
    const seconds = Number(clock[3] ?? "0");
    if (minutes >= 60 || seconds >= 60) return null;
    return Number(clock[1]) * 3600 + minutes * 60 + seconds;
  }
  if (GROUPS.test(text)) {
    let total = 0;
    for (const match of text.matchAll(GROUP)) {
      const value = toNumber(match[1]!);
      const unit = match[2]!;
      total += unit.startsWith("h") ? value * 3600 : unit.startsWith("m") ? value * 60 : value;
    }
    return Math.round(total);
  }
  if (DECIMAL.test(text)) return Math.round(toNumber(text) * 3600);
  if (DIGITS.test(text)) return Number(text) * 60;
  return null;
}

function wholeSeconds(seconds: number): number {
  return Number.isFinite(seconds) ? Math.max(0, Math.round(seconds)) : 0;
}

/** "45m", "2h" or "1h 5m". */
export function formatDurationShort(seconds: number): string {
  const total = wholeSeconds(seconds);
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  if (hours === 0) return `${minutes}m`;
  return minutes === 0 ? `${hours}h` : `${hours}h ${minutes}m`;
}

/** "1:05": hours and two-digit minutes, for lists. */
export function formatDurationClock(seconds: number): string {
  const total = wholeSeconds(seconds);
  const minutes = Math.floor((total % 3600) / 60);
  return `${Math.floor(total / 3600)}:${String(minutes).padStart(2, "0")}`;
}

/** "01:02:03": hours, minutes and seconds, each at least two digits. */
export function formatHms(seconds: number): string {
  const total = wholeSeconds(seconds);
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${pad(Math.floor(total / 3600))}:${pad(Math.floor((total % 3600) / 60))}:${pad(total % 60)}`;
}

/** The nearest multiple of `minutes` minutes since the epoch; unchanged for a grid of 0 or less. */
export function roundToGrid(at: Date, minutes: number): Date {
  if (!(minutes > 0)) return new Date(at.getTime());
  const step = minutes * 60_000;
  return new Date(Math.round(at.getTime() / step) * step);
}
