// Runs inside a page (Chromium, or the program's own page in WebKitGTK): fills the page's storage
// with a store of years of use in the older version's format, then times the operations the pages
// rely on against a store loaded from it.
import { createPageStorage, LocalStore, STORAGE_PREFIX } from "../../packages/domain/src/index.ts";
import { once, perCall } from "../web-timing.ts";
import { benchDataset } from "./dataset.ts";

const ENTRIES = 100_000;
const DAY_MS = 86_400_000;

declare global {
  interface Window {
    harnessReady: boolean;
    bench: {
      seed(): Promise<Array<[string, number]>>;
      phase(name: string): Promise<Array<[string, number]>>;
      phases: string[];
      storedSizes(): Promise<Array<[string, number]>>;
      spin(ms: number): number;
    };
  }
}

/**
 * The older version's seven values for a store without an account, as it wrote them: every
 * record also sits in the outbox as a create.
 */
async function seed(): Promise<Array<[string, number]>> {
  const now = Date.now();
  const values = benchDataset(now);
  let seq = 1;
  const ops = [];
  for (const collection of ["clients", "projects", "tasks", "time_entries"] as const) {
    for (const record of values[collection] as Array<{ id: string }>) {
      ops.push({ seq: seq++, collection, id: record.id, action: "create", data: record, at: now - DAY_MS });
    }
  }
  values.outbox = { seq, ops };
  const sizes: Array<[string, number]> = [];
  const put: Array<[string, string]> = [];
  for (const [name, value] of Object.entries(values)) {
    const text = JSON.stringify(value);
    sizes.push([`older version's ${name} (MB)`, Math.round((text.length / 1e6) * 10) / 10]);
    put.push([STORAGE_PREFIX + name, text]);
  }
  await createPageStorage().write({ put, removePrefixes: ["wrenfield.store."] });
  return sizes;
}

/** The stored pages and the older version's copy, in MB of text. */
async function storedSizes(): Promise<Array<[string, number]>> {
  const storage = createPageStorage();
  let pages = 0;
  for (const text of (await storage.getAll("wrenfield.store.")).values()) pages += text.length;
  let copy = 0;
  for (const name of ["clients", "projects", "time_entries", "tasks", "outbox", "profile", "meta"]) copy += (await storage.get(STORAGE_PREFIX + name))?.length ?? 0;
  const mb = (chars: number) => Math.round((chars / 1e6) * 10) / 10;
  return [
    ["pages (MB)", mb(pages)],
    ["older version's copy (MB)", mb(copy)],
  ];
}

/**
 * The longest stretch the page's thread was busy while `work` ran: a message bounces between the
 * two ends of a channel, and the widest gap between two bounces is the longest task.
 */
async function longestTask<T>(work: () => Promise<T>): Promise<{ result: T; longest: number }> {
  const channel = new MessageChannel();
  let last = performance.now();
  let longest = 0;
  let running = true;
  channel.port1.onmessage = () => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
    if (running) channel.port2.postMessage(0);
  };
  channel.port2.postMessage(0);
  const result = await work();
  const now = performance.now();
  longest = Math.max(longest, now - last);
  running = false;
  channel.port1.close();
  return { result, longest };
}

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

let store: LocalStore;
let target: { id: string };

/** An edit as the pages make it: the call, then the write-behind on its own timer. */
async function edit(description: string): Promise<{ call: number; stored: number }> {
  const t = performance.now();
  store.timeEntries.update(target.id, { description });
  const call = performance.now() - t;
  await store.settled();
  return { call, stored: performance.now() - t };
}

/** Quitting right after an edit: the flush writes the edit and the older version's copy. */
async function quit(): Promise<number> {
  store.timeEntries.update(target.id, { description: "edited before quitting" });
  const t = performance.now();
  await store.flush();
  return performance.now() - t;
}

/**
 * One round, in phases the runner calls one after the other, so that it can read the page
 * thread's processor time around each; the "quiet" ones run without the longest-task probe,
 * whose messages would count.
 */
const phases: Record<string, () => Promise<Array<[string, number]>>> = {
  async load() {
    const t0 = performance.now();
    store = new LocalStore({ source: "web" });
    await store.ready;
    return [["load to ready (ms)", performance.now() - t0]];
  },
  async settle() {
    if (store.timeEntries.count() < ENTRIES || !store.timeEntries.running()) throw new Error("the store didn't load its entries");
    // A load from the older version's values writes the pages at once.
    const { longest } = await longestTask(() => store.settled());
    return [["first write after loading, longest task (ms)", longest]];
  },
  async reads() {
    const now = Date.now();
    const from = new Date(now - 45 * DAY_MS);
    const to = new Date(now - 15 * DAY_MS);
    target = store.timeEntries.list({ from, to, limit: 1 })[0]!;
    const figures: Array<[string, number]> = [
      ["running() (ms per call)", perCall(() => store.timeEntries.running(), 100_000)],
      ["held() while running (ms per call)", perCall(() => store.timeEntries.held(), 100_000)],
      ["list of one month, first call (ms)", once(() => store.timeEntries.list({ from, to }))],
      ["list of one month (ms)", perCall(() => store.timeEntries.list({ from, to }), 20)],
      ["entries in that month", store.timeEntries.list({ from, to }).length],
      ["Today list, first call (ms)", once(() => store.tasks.list({ list: "today" }))],
      ["Today list (ms)", perCall(() => store.tasks.list({ list: "today" }), 20)],
      ["Today tasks", store.tasks.list({ list: "today" }).length],
    ];
    await pause(500);
    return figures;
  },
  async edit() {
    const rounds = [];
    for (const description of ["edited once", "edited twice"]) {
      rounds.push(await longestTask(() => edit(description)));
      await pause(300);
    }
    return [
      ["one edit: the call (ms)", Math.max(...rounds.map((round) => round.result.call))],
      ["one edit: longest task until stored (ms)", Math.max(...rounds.map((round) => round.longest))],
      ["one edit: stored after (ms)", Math.max(...rounds.map((round) => round.result.stored))],
    ];
  },
  async editQuiet() {
    await edit("edited quietly");
    return [];
  },
  async quit() {
    const { result, longest } = await longestTask(quit);
    return [
      ["quit flush after an edit, with the copy (ms)", result],
      ["quit flush: longest task (ms)", longest],
    ];
  },
  async quitQuiet() {
    await quit();
    return [];
  },
  async finish() {
    const paused = store.timeEntries.pause()!;
    const figures: Array<[string, number]> = [
      ["held() while paused (ms per call)", perCall(() => store.timeEntries.held(), 100_000)],
      ["running() while paused (ms per call)", perCall(() => store.timeEntries.running(), 100_000)],
    ];
    // Leave the store as the next round expects it: the last entry running.
    store.timeEntries.update(paused.id, { end: null, hold: "", breakUntil: null });
    await store.flush();
    return figures;
  },
};

/** Keeps the page's thread busy, so the runner can tell which process is the page's. */
function spin(ms: number): number {
  const until = performance.now() + ms;
  let turns = 0;
  while (performance.now() < until) turns++;
  return turns;
}

window.bench = { seed, phase: (name) => phases[name]!(), phases: Object.keys(phases), storedSizes, spin };
window.harnessReady = true;
