// Runs inside Chromium: fills the page's storage with a large store, then times the operations
// the pages rely on against a store loaded from it.
import { createPageStorage, LocalStore, localDay, newId, STORAGE_PREFIX } from "../../packages/domain/src/index.ts";
import { once, perCall, random } from "../web-timing.ts";

const ENTRIES = 100_000;
const PROJECTS = 2_000;
const TASKS = 20_000;
const CLIENTS = 200;
const DAY_MS = 86_400_000;

declare global {
  interface Window {
    harnessReady: boolean;
    bench: { seed(): Promise<Record<string, number>>; measure(): Promise<Record<string, number>> };
  }
}

async function seed(): Promise<Record<string, number>> {
  const next = random(42);
  const now = Date.now();
  const iso = (ms: number) => new Date(ms).toISOString();
  const stamp = { created: iso(now - 400 * DAY_MS), updated: iso(now - 400 * DAY_MS), owner: "" };
  const clients = Array.from({ length: CLIENTS }, (_, i) => ({
    id: newId(), ...stamp, name: `Client ${i}`, email: "", company: "", address: "", phone: "",
    currency: "USD", defaultRate: 60, notes: "", archived: false, clientRef: "",
  }));
  const projects = Array.from({ length: PROJECTS }, (_, i) => ({
    id: newId(), ...stamp, client: clients[i % CLIENTS]!.id, name: `Project ${i}`, code: "", color: (i % 8) + 1,
    rate: 90, billable: true, budgetHours: 0, status: "active", archived: false, autoInvoice: false, autoInvoiceDay: 1,
    localPath: "", headings: [], when: "", evening: false, dueDate: "", notes: "", tags: [], completedAt: null,
    canceled: false, clientRef: "",
  }));
  // Entries of about an hour each, spread over the last three years, the latest one running.
  const span = 3 * 365 * DAY_MS;
  const entries = Array.from({ length: ENTRIES }, (_, i) => {
    const start = now - span + Math.floor((i / ENTRIES) * span);
    const running = i === ENTRIES - 1;
    const end = running ? null : start + 600_000 + Math.floor(next() * 5_400_000);
    return {
      id: newId(), created: iso(start), updated: iso(end ?? start), owner: "",
      project: projects[Math.floor(next() * PROJECTS)]!.id, task: "", description: `Work item ${i}`,
      start: iso(start), end: end === null ? null : iso(end), durationSec: end === null ? 0 : Math.round((end - start) / 1000),
      billable: true, rate: 90, invoiced: false, invoice: "", source: "web", clientRef: "", hold: "", breakUntil: null, carriedSec: 0,
    };
  });
  const today = now;
  const tasks = Array.from({ length: TASKS }, (_, i) => {
    const roll = next();
    const when = roll < 0.05 ? localDay(today - Math.floor(next() * 5) * DAY_MS) : roll < 0.1 ? localDay(today + DAY_MS * 3) : "";
    return {
      id: newId(), ...stamp, project: projects[i % PROJECTS]!.id, client: "", heading: "", title: `Task ${i}`, notes: "",
      done: roll > 0.6, completedAt: roll > 0.6 ? stamp.updated : null, dueDate: roll > 0.55 && roll <= 0.6 ? localDay(today) : "",
      when, evening: false, checklist: [], tags: [], repeat: null, reminderAt: null, canceled: false,
      position: i, todayPosition: 0, estimateMin: 0, attachments: [], clientRef: "",
    };
  });
  const storage = createPageStorage();
  const values: Record<string, unknown> = {
    clients, projects, time_entries: entries, tasks,
    outbox: { seq: 1, ops: [] }, meta: null,
  };
  const sizes: Record<string, number> = {};
  for (const [name, value] of Object.entries(values)) {
    const text = JSON.stringify(value);
    sizes[`${name} MB`] = Math.round((text.length / 1e6) * 10) / 10;
    await storage.set(STORAGE_PREFIX + name, text);
  }
  return sizes;
}

async function measure(): Promise<Record<string, number>> {
  const t0 = performance.now();
  const store = new LocalStore({ source: "web" });
  await store.ready;
  const load = performance.now() - t0;
  if (store.timeEntries.count() !== ENTRIES || !store.timeEntries.running()) throw new Error("the store didn't load its entries");

  const running = perCall(() => store.timeEntries.running(), 100_000);
  const heldWhileRunning = perCall(() => store.timeEntries.held(), 100_000);
  const now = Date.now();
  const from = new Date(now - 45 * DAY_MS);
  const to = new Date(now - 15 * DAY_MS);
  const monthFirst = once(() => store.timeEntries.list({ from, to }));
  const monthSize = store.timeEntries.list({ from, to }).length;
  const month = perCall(() => store.timeEntries.list({ from, to }), 20);
  const todayFirst = once(() => store.tasks.list({ list: "today" }));
  const today = perCall(() => store.tasks.list({ list: "today" }), 20);

  // The store prepares each record's stored text in idle slices after loading; let it finish,
  // as it does while the user reads the page before the first edit.
  await new Promise((resolve) => setTimeout(resolve, 5000));
  const target = store.timeEntries.list({ from, to, limit: 1 })[0]!;
  const edit = async (description: string) => {
    const t = performance.now();
    store.timeEntries.update(target.id, { description });
    await store.flush();
    return performance.now() - t;
  };
  const firstEdit = await edit("edited once");
  const secondEdit = await edit("edited twice");

  const paused = store.timeEntries.pause()!;
  const held = perCall(() => store.timeEntries.held(), 100_000);
  const runningWhileHeld = perCall(() => store.timeEntries.running(), 100_000);
  // Leave the store as the next round expects it: the last entry running.
  store.timeEntries.update(paused.id, { end: null, hold: "", breakUntil: null });
  await store.flush();

  // What the stored format itself costs: reading the seven texts and parsing them.
  const names = ["clients", "projects", "time_entries", "tasks", "outbox", "profile", "meta"];
  const storage = createPageStorage();
  let t = performance.now();
  const texts = await Promise.all(names.map((name) => storage.get(STORAGE_PREFIX + name)));
  const read = performance.now() - t;
  t = performance.now();
  for (const text of texts) if (text !== null) JSON.parse(text);
  const parse = performance.now() - t;

  return {
    "load to ready (ms)": load,
    "  of which reading the stored texts (ms, measured apart)": read,
    "  of which JSON.parse (ms, measured apart)": parse,
    "running() (ms per call)": running,
    "held() while running (ms per call)": heldWhileRunning,
    "held() while paused (ms per call)": held,
    "running() while paused (ms per call)": runningWhileHeld,
    "list of one month, first call (ms)": monthFirst,
    "list of one month (ms)": month,
    "entries in that month": monthSize,
    "Today list, first call (ms)": todayFirst,
    "Today list (ms)": today,
    "Today tasks": store.tasks.list({ list: "today" }).length,
    "one edit to its write-behind, first after load (ms)": firstEdit,
    "one edit to its write-behind, the next (ms)": secondEdit,
  };
}

window.bench = { seed, measure };
window.harnessReady = true;
