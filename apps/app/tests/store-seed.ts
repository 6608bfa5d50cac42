// Puts records straight into the page's stored store and reloads, as if an earlier run had
// saved them: the way to open a screen on a given day's data.
import type { Page } from "playwright-core";
import type { Pages } from "./pages.ts";

export const DAY_MS = 86_400_000;
export const HOUR_MS = 3_600_000;
/** The screens' tests run on a Monday afternoon; the pages run in UTC. */
export const TEST_NOW = new Date("2025-03-10T14:00:00Z").getTime();
let count = 0;

/** A record id of the store's form, unique within the run. */
export function recordId(prefix: string): string {
  count++;
  return `${prefix.slice(0, 1)}${String(count).padStart(14, "0")}`;
}

const stamp = () => ({ created: new Date(0).toISOString(), updated: new Date(0).toISOString(), owner: "" });

export function project(name: string, changes: Record<string, unknown> = {}) {
  return { id: recordId("p"), ...stamp(), name, client: "", color: 3, billable: true, status: "active", archived: false, ...changes };
}

export function client(name: string) {
  return { id: recordId("c"), ...stamp(), name };
}

export function task(title: string, projectId: string, changes: Record<string, unknown> = {}) {
  return { id: recordId("t"), ...stamp(), title, project: projectId, done: false, position: count, ...changes };
}

export function entry(start: number, end: number | null, changes: Record<string, unknown> = {}) {
  return {
    id: recordId("e"),
    ...stamp(),
    project: "",
    task: "",
    description: "",
    start: new Date(start).toISOString(),
    end: end === null ? null : new Date(end).toISOString(),
    durationSec: end === null ? 0 : Math.round((end - start) / 1000),
    billable: true,
    source: "web",
    hold: "",
    breakUntil: null,
    carriedSec: 0,
    ...changes,
  };
}

/** Writes the values (projects, time_entries, …) into the page's database, then reloads the page. */
export async function seedStore(page: Page, values: Record<string, unknown>): Promise<void> {
  await page.evaluate(async (stored) => {
    const db = await new Promise<IDBDatabase>((resolve, reject) => {
      const request = indexedDB.open("wrenfield", 1);
      request.onupgradeneeded = () => request.result.createObjectStore("kv");
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    const transaction = db.transaction("kv", "readwrite");
    for (const [name, value] of Object.entries(stored)) transaction.objectStore("kv").put(JSON.stringify(value), `nimbic.local.v1.${name}`);
    await new Promise((resolve) => (transaction.oncomplete = resolve));
    db.close();
  }, values);
  await page.reload();
}

/**
 * Opens the screen at `path` on a clock stopped at `now` (moved on with `page.clock`), its stored
 * store seeded with `values` first; `ready` is a selector the screen shows once drawn.
 */
export async function openSeeded(
  pages: Pages,
  path: string,
  ready: string,
  values: Record<string, unknown>,
  options: { now?: number; scheme?: "light" | "dark"; locale?: string; viewport?: { width: number; height: number } } = {},
): Promise<Page> {
  const now = options.now ?? TEST_NOW;
  const page = await pages.open(path, null, { clock: now - 60_000, scheme: options.scheme ?? "light", locale: options.locale, viewport: options.viewport });
  await page.waitForSelector(ready);
  if (Object.keys(values).length > 0) await seedStore(page, values);
  await page.clock.pauseAt(now);
  await page.waitForSelector(ready);
  return page;
}
