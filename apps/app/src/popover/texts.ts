// The popover's clock, time and dial arithmetic, kept free of the page so it can be checked alone.
import type { TimeEntry } from "../desktop/contract.ts";

export const SWATCHES: Record<number, string> = {
  1: "#e85d12",
  2: "#5f8f6b",
  3: "#5a7ea8",
  4: "#9a5f8f",
  5: "#c25a3c",
  6: "#3f8d87",
  7: "#c3932a",
  8: "#7a8a3d",
};

/** The session's whole seconds so far, the elapsed part rounded to the nearest second as the window counts it. */
export function sessionSeconds(entry: TimeEntry, now: number): number {
  const end = entry.end ? Date.parse(entry.end) : now;
  return (entry.carriedSec ?? 0) + Math.max(0, Math.round((end - Date.parse(entry.start)) / 1000));
}

const two = (value: number) => String(value).padStart(2, "0");

export function clockText(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  return `${two(Math.floor(s / 3600))}:${two(Math.floor((s % 3600) / 60))}:${two(s % 60)}`;
}

export function pausedForText(seconds: number): string {
  return seconds < 60 ? "Paused just now" : `Paused for ${minutesText(seconds)}`;
}

/** "42 min", "1 hr", "1 hr 5 min": a length of whole minutes, rounded down. */
export function minutesText(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds));
  const hours = Math.floor(s / 3600);
  const minutes = Math.floor((s % 3600) / 60);
  if (hours === 0) return `${minutes} min`;
  if (minutes === 0) return `${hours} hr`;
  return `${hours} hr ${minutes} min`;
}

/** The question about time away, "You were away for 42 min (since 14:05)", in its two phrases. */
export function awayPhrases(since: string, until: string, locale?: string): [string, string] {
  return [`You were away for ${minutesText((Date.parse(until) - Date.parse(since)) / 1000)}`, `(since ${startTimeText(since, locale)})`];
}

export function startTimeText(start: string, locale?: string): string {
  return new Date(start).toLocaleTimeString(locale, { hour: "numeric", minute: "2-digit" });
}

/** Minutes of the current hour: the dashes start over at each hour. */
export function litMinutes(seconds: number): number {
  return Math.floor((seconds % 3600) / 60);
}

export function breakDashes(totalSec: number, leftSec: number): { span: number; lit: number } {
  const span = Math.min(60, Math.max(1, Math.ceil(totalSec / 60)));
  const lit = leftSec <= 0 ? span : Math.min(span, Math.max(0, Math.ceil(leftSec / 60)));
  return { span, lit };
}

export function swatch(color: number): string | null {
  return SWATCHES[color] ?? null;
}
