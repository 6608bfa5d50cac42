// The line under the session clock. Its paused text reads as the popover's does.
import { formatHms, type SessionState, type TimeEntry } from "@wrenfield/domain";
import { pausedForText } from "../../popover/texts.ts";
import { timeOfDay } from "../shared/format.ts";

export function clockLine(state: SessionState, entry: TimeEntry | null, breakLeftSec: number | null, now: number): string {
  if (!entry || state === "idle") return "";
  if (state === "running") return `${entry.carriedSec > 0 ? "resumed " : "since "}${timeOfDay(entry.start)}`;
  if (breakLeftSec !== null) return breakLeftSec > 0 ? `Back in ${formatHms(breakLeftSec)}` : `Break over by ${formatHms(-breakLeftSec)}`;
  return entry.end ? pausedForText((now - entry.end.getTime()) / 1000) : "Paused";
}
