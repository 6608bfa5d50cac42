// Runs inside Chromium: makes five years of entries, indexes them by day and times each view of
// the calendar and Insights, the way the screens call them.
import {
  breakTime,
  dayColumns,
  focusBreakRatio,
  focusHistory,
  focusProfile,
  indexEntries,
  INSIGHTS_RANGES,
  insightsRange,
  monthGlance,
  monthGrid,
  timeShares,
  TimeZone,
  weekStart,
  yearView,
  type EntryDays,
  type TimeEntry,
} from "../../packages/domain/src/index.ts";
import { once, perCall, random } from "../web-timing.ts";

const ENTRIES = 100_000;
const PROJECTS = 200;
const YEARS = 5;
const MINUTE = 60_000;

declare global {
  interface Window {
    calendarBench: { measure(): Record<string, number> };
  }
}

/**
 * Back-to-back sessions over five years up to now (about 55 entries a day): entries of 5 to 35
 * minutes with gaps of up to 12, a third of them resuming the entry before, the last one running.
 */
function makeEntries(now: number): TimeEntry[] {
  const next = random(7);
  const entries: TimeEntry[] = [];
  const step = (YEARS * 365.25 * 1440 * MINUTE) / ENTRIES;
  let at = now - YEARS * 365.25 * 1440 * MINUTE;
  let carried = 0;
  for (let i = 0; i < ENTRIES; i++) {
    const running = i === ENTRIES - 1;
    const length = Math.round((5 + next() * 30) * MINUTE * (step / (26 * MINUTE)));
    const start = Math.min(at, now - MINUTE);
    const end = running ? null : Math.min(start + length, now - MINUTE);
    const durationSec = end === null ? 0 : Math.round((end - start) / 1000);
    entries.push({
      id: `e${String(i).padStart(14, "0")}`,
      created: new Date(start),
      updated: new Date(start),
      owner: "",
      project: `p${Math.floor(next() * PROJECTS)}`,
      task: "",
      description: `Work item ${i}`,
      start: new Date(start),
      end: end === null ? null : new Date(end),
      durationSec,
      billable: true,
      rate: 90,
      invoiced: false,
      invoice: "",
      source: "web",
      clientRef: "",
      hold: "",
      breakUntil: null,
      carriedSec: carried,
    });
    carried = next() < 0.33 ? carried + durationSec : 0;
    at = start + step;
  }
  return entries;
}

function insights(days: EntryDays, key: (typeof INSIGHTS_RANGES)[number]["key"], now: number): unknown {
  const range = insightsRange(key, days.zone, now);
  const profile = focusProfile(days, range, now);
  const ratio = focusBreakRatio(profile.totalSeconds, breakTime(days, range, now));
  const projects = timeShares(days, range, now);
  const clients = timeShares(days, range, now, (project) => `c${Number(project.slice(1)) % 20}`);
  return [profile, ratio, projects, clients];
}

function measure(): Record<string, number> {
  const zone = TimeZone.of("Europe/Berlin");
  const now = Date.now();
  const entries = makeEntries(now);
  let days!: EntryDays;
  const indexFirst = once(() => (days = indexEntries(entries, zone)));
  const index = perCall(() => indexEntries(entries, zone), 5);
  const today = zone.dayNumber(now);
  const date = new Date(zone.wall(now));
  const year = date.getUTCFullYear();
  const month = date.getUTCMonth();
  const results: Record<string, number> = {
    "entries indexed": days.entries.length,
    "index by day, first in the page (ms)": indexFirst,
    "index by day (ms)": index,
    "week view, first (ms)": once(() => dayColumns(days, weekStart(today - 70), 7, now)),
    "week view (ms)": perCall(() => dayColumns(days, weekStart(today), 7, now), 50),
    "month view, first (ms)": once(() => monthGrid(days, year - 1, month, now)),
    "month view (ms)": perCall(() => monthGrid(days, year, month, now), 50),
    "year view totals and heat, first (ms)": once(() => yearView(days, year - 2, now)),
    "year view totals and heat (ms)": perCall(() => yearView(days, year, now), 20),
  };
  for (const { key, label } of INSIGHTS_RANGES) {
    results[`Insights for ${label}, first (ms)`] = once(() => insights(days, key, now - 3 * 86_400_000));
    results[`Insights for ${label} (ms)`] = perCall(() => insights(days, key, now), 10);
  }
  const year12 = insightsRange("12m", zone, now);
  results["  of which the focus profile over 12 months (ms)"] = perCall(() => focusProfile(days, year12, now), 10);
  results["  of which break time over 12 months (ms)"] = perCall(() => breakTime(days, year12, now), 10);
  results["  of which time per project over 12 months (ms)"] = perCall(() => timeShares(days, year12, now), 10);
  results["month at a glance and focus history (ms)"] = perCall(() => [monthGlance(days, year, month, now), focusHistory(days, now)], 10);
  results["break time over 12 months (s)"] = breakTime(days, insightsRange("12m", zone, now), now);
  return results;
}

window.calendarBench = { measure };
window.harnessReady = true;
