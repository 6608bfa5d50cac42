// A year of entries in Europe/Berlin for the calendar and Insights pages: a busy week around
// Wednesday 12 March 2025 (overlaps, a 5-minute entry, a paused and resumed session, an entry
// across midnight, one running) and a working day or two of time on most weekdays before it.
import { TimeZone } from "@wrenfield/domain";
import type { Page } from "playwright-core";
import type { Pages } from "./pages.ts";

export const ZONE_NAME = "Europe/Berlin";
const zone = TimeZone.of(ZONE_NAME);
const at = (day: string, time: string) => {
  const [h, m] = time.split(":").map(Number) as [number, number];
  return zone.localTime(day, h * 60 + m);
};

/** Wednesday 12 March 2025, 15:20 in Berlin. */
export const NOW = at("2025-03-12", "15:20");
const STAMP = new Date(NOW - 400 * 86_400_000).toISOString();

const clients = [
  { id: "clientacme00001", name: "Acme" },
  { id: "clientnorthwind", name: "Northwind" },
].map((client) => ({ ...client, created: STAMP, updated: STAMP, owner: "", currency: "USD" }));

export const PROJECTS = {
  website: { id: "projwebsite0001", name: "Website redesign", color: 1, client: "clientacme00001" },
  report: { id: "projreport00001", name: "Quarterly report", color: 3, client: "clientnorthwind" },
  support: { id: "projsupport0001", name: "Support", color: 2, client: "clientacme00001" },
  reading: { id: "projreading0001", name: "Reading", color: 6, client: "" },
};
const projects = Object.values(PROJECTS).map((project) => ({ ...project, created: STAMP, updated: STAMP, owner: "", status: "active", billable: true }));

let count = 0;
function entry(project: keyof typeof PROJECTS | "", description: string, start: number, end: number | null, extra: Record<string, unknown> = {}) {
  count++;
  return {
    id: `seed${String(count).padStart(11, "0")}`,
    created: new Date(start).toISOString(),
    updated: new Date(end ?? start).toISOString(),
    owner: "",
    project: project ? PROJECTS[project].id : "",
    task: "",
    description,
    start: new Date(start).toISOString(),
    end: end === null ? "" : new Date(end).toISOString(),
    durationSec: end === null ? 0 : Math.round((end - start) / 1000),
    billable: true,
    rate: 0,
    source: "web",
    hold: "",
    carriedSec: 0,
    ...extra,
  };
}

function theWeek() {
  return [
    entry("website", "Wireframes", at("2025-03-10", "08:30"), at("2025-03-10", "10:00")),
    entry("support", "Inbox", at("2025-03-10", "09:30"), at("2025-03-10", "11:00")),
    entry("support", "Quick call", at("2025-03-10", "11:00"), at("2025-03-10", "11:05")),
    entry("report", "Figures", at("2025-03-10", "13:00"), at("2025-03-10", "15:30")),
    entry("reading", "", at("2025-03-10", "16:00"), at("2025-03-10", "17:15")),
    entry("website", "Standup notes", at("2025-03-11", "09:00"), at("2025-03-11", "09:45")),
    entry("website", "Standup notes", at("2025-03-11", "10:05"), at("2025-03-11", "11:30"), { carriedSec: 2700 }),
    entry("report", "Charts for the board, second pass with the finance team's numbers", at("2025-03-11", "14:00"), at("2025-03-11", "16:00")),
    entry("support", "Refund", at("2025-03-11", "15:00"), at("2025-03-11", "15:30")),
    entry("website", "Review", at("2025-03-11", "15:15"), at("2025-03-11", "16:30")),
    entry("website", "Deploy", at("2025-03-11", "22:30"), at("2025-03-12", "00:45")),
    entry("report", "Draft", at("2025-03-12", "09:00"), at("2025-03-12", "12:00")),
    entry("support", "Ping", at("2025-03-12", "12:30"), at("2025-03-12", "12:40")),
    entry("website", "Landing page", at("2025-03-12", "14:00"), null),
  ];
}

/** One or two entries on most weekdays of the year before the week. */
function theYear() {
  let state = 11;
  const next = () => (state = (state * 1_103_515_245 + 12_345) % 2_147_483_648) / 2_147_483_648;
  const keys = Object.keys(PROJECTS) as (keyof typeof PROJECTS)[];
  const entries = [];
  for (let day = zone.dayNumber(at("2024-03-13", "12:00")); day < zone.dayNumber(at("2025-03-10", "12:00")); day++) {
    const key = new Date(day * 86_400_000).toISOString().slice(0, 10);
    const weekday = new Date(day * 86_400_000).getUTCDay();
    if (weekday === 0 || weekday === 6 || next() < 0.15) continue;
    const first = 8 * 60 + Math.floor(next() * 90);
    const length = 30 + Math.floor(next() * 240);
    entries.push(entry(keys[Math.floor(next() * keys.length)]!, "Planned work", zone.localTime(key, first), zone.localTime(key, first + length)));
    if (next() < 0.5) {
      const second = 13 * 60 + Math.floor(next() * 120);
      entries.push(entry(keys[Math.floor(next() * keys.length)]!, "Follow-up", zone.localTime(key, second), zone.localTime(key, second + 20 + Math.floor(next() * 150))));
    }
  }
  return entries;
}

export const SEED = { clients, projects, time_entries: [...theYear(), ...theWeek()] };

/**
 * Opens `path` on a store holding `values`, at NOW in Berlin. The values go into local storage,
 * which the store reads before its database; its first write to the database takes them out.
 */
export async function openSeeded(pages: Pages, path: string, values: Record<string, unknown>, scheme: "light" | "dark" = "light"): Promise<Page> {
  const page = await pages.open("/app", null, { now: NOW, timezoneId: ZONE_NAME, scheme });
  await page.waitForSelector(".sidebar");
  await page.evaluate((seed) => {
    for (const [name, value] of Object.entries(seed)) localStorage.setItem(`nimbic.local.v1.${name}`, JSON.stringify(value));
  }, values);
  await page.goto(pages.url + path);
  return page;
}

/** Waits for the fonts and two frames, so that a screenshot shows the settled page. */
export async function settled(page: Page): Promise<void> {
  await page.evaluate(() => document.fonts.ready.then(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)))));
}
