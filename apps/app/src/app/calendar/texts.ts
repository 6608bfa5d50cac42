// The words the calendar shows, in one place.
import { dayNumberOf, formatDurationShort, type CalendarView } from "@wrenfield/domain";

export const VIEW_LABELS: Record<CalendarView, string> = { day: "Day", week: "Week", month: "Month", year: "Year" };

/** Dates are written from their day keys, read as UTC so that no zone can shift them. */
const asDate = (day: string) => new Date(dayNumberOf(day) * 86_400_000);
const format = (options: Intl.DateTimeFormatOptions) => new Intl.DateTimeFormat(undefined, { ...options, timeZone: "UTC" });

const longDay = format({ weekday: "long", day: "numeric", month: "long", year: "numeric" });
const dayMonth = format({ day: "numeric", month: "short" });
const dayMonthYear = format({ day: "numeric", month: "short", year: "numeric" });
const monthYear = format({ month: "long", year: "numeric" });
const monthName = format({ month: "long" });
const shortWeekday = format({ weekday: "short" });
const fullDay = format({ weekday: "long", day: "numeric", month: "long" });

/** "Monday, 10 March 2025"; "10 Mar – 16 Mar 2025"; "March 2025"; "2025". */
export function viewTitle(view: CalendarView, first: string, last: string): string {
  if (view === "day") return longDay.format(asDate(first));
  if (view === "week") return `${dayMonth.format(asDate(first))} – ${dayMonthYear.format(asDate(last))}`;
  if (view === "month") return monthYear.format(asDate(first));
  return first.slice(0, 4);
}

export const monthTitle = (day: string) => monthYear.format(asDate(day));
export const monthNameOf = (day: string) => monthName.format(asDate(day));
export const weekdayOf = (day: string) => shortWeekday.format(asDate(day));
/** "Tue 11". */
export const shortDay = (day: string) => `${weekdayOf(day)} ${Number(day.slice(8))}`;
/** "Monday, 10 March": the day a cell or a column stands for. */
export const dayName = (day: string) => fullDay.format(asDate(day));

/** A day's total for a screen reader or a tooltip: "Monday, 10 March: 2h 5m" or "…: nothing tracked". */
export function dayTotalLabel(day: string, seconds: number): string {
  return `${dayName(day)}: ${seconds > 0 ? formatDurationShort(seconds) : "nothing tracked"}`;
}

/** "09:30", in the page's own clock format. */
export function clockOf(ms: number): string {
  return new Date(ms).toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit" });
}

export const WEEKDAY_INITIALS = ["M", "T", "W", "T", "F", "S", "S"];
export const WEEKDAY_SHORT = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"];
export const NEW_ENTRY = "New entry";
export const ENTRY_MOVED = "Entry moved to";
export const ENTRY_RESIZED = "Entry now runs";
export const UNDO = "Undo";
export const PREVIOUS = "Previous";
export const NEXT = "Next";
export const TODAY = "Today";
