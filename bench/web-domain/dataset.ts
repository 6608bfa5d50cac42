// The large store both web benchmarks load: 100,000 time entries over three years (the latest
// one running), 2,000 projects of 200 clients and 20,000 tasks, made the same way on every run.
import { localDay, newId } from "../../packages/domain/src/index.ts";
import { random } from "../web-timing.ts";

const ENTRIES = 100_000;
const PROJECTS = 2_000;
const TASKS = 20_000;
const CLIENTS = 200;
const DAY_MS = 86_400_000;

/** The stored values of the store, by name, as of `now`. */
export function benchDataset(now: number): Record<string, unknown> {
  const next = random(42);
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
  return {
    clients, projects, time_entries: entries, tasks,
    outbox: { seq: 1, ops: [] }, meta: null,
  };
}
