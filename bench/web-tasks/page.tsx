// Runs inside Chromium: the task screens over a store of 20,000 tasks in 2,000 projects. Each
// figure is script time on the page's thread, measured with the screens' own components.
import { LocalStore, MemoryStorage, STORAGE_PREFIX, addDays, localDay, newId, type ListKey } from "../../packages/domain/src/index.ts";
import { flushSync } from "react-dom";
import { createRoot, type Root } from "react-dom/client";
import { MemoryRouter, Route, Routes } from "react-router-dom";
import { ServicesContext } from "../../apps/app/src/app/hooks.ts";
import type { Services } from "../../apps/app/src/app/services.ts";
import { commitAll } from "../../apps/app/src/app/tasks/deferred.ts";
import { ListPage } from "../../apps/app/src/app/tasks/ListPage.tsx";
import { projectsWithOpenTasks } from "../../apps/app/src/app/tasks/ProjectLinks.tsx";
import { ProjectPage } from "../../apps/app/src/app/tasks/ProjectPage.tsx";
import "../../apps/app/src/app/app.css";
import { median, once, onceAsync, random } from "../web-timing.ts";

const TASKS = 20_000;
const PROJECTS = 2_000;
const CLIENTS = 200;
const DAY_MS = 86_400_000;

declare global {
  interface Window {
    harnessReady: boolean;
    bench: {
      firstPaint(path: string): Promise<Record<string, number>>;
      edits(): Promise<Record<string, number>>;
    };
  }
}

let firstProject = "";

/** Memory storage holding the store's values as the page's storage would. */
function seededStorage(): MemoryStorage {
  const next = random(7);
  const now = Date.now();
  const today = localDay(now);
  const iso = (ms: number) => new Date(ms).toISOString();
  const stamp = { created: iso(now - 200 * DAY_MS), updated: iso(now - 200 * DAY_MS), owner: "" };
  const clients = Array.from({ length: CLIENTS }, (_, i) => ({ id: `client${String(i).padStart(9, "0")}`, ...stamp, name: `Client ${i}` }));
  const projects = Array.from({ length: PROJECTS }, (_, i) => ({
    id: `project${String(i).padStart(8, "0")}`,
    ...stamp,
    client: i % 3 === 0 ? "" : clients[i % CLIENTS]!.id,
    name: `Project ${i}`,
    color: (i % 8) + 1,
    status: "active",
    billable: true,
    headings: [
      { id: `h${i}a`.padEnd(15, "0"), title: "Planning", position: 1, archived: false },
      { id: `h${i}b`.padEnd(15, "0"), title: "Delivery", position: 2, archived: false },
    ],
  }));
  firstProject = projects[0]!.id;
  const tasks = Array.from({ length: TASKS }, (_, i) => {
    const roll = next();
    const project = projects[i % PROJECTS]!;
    const done = roll >= 0.6;
    let when = "";
    if (roll < 0.05) when = addDays(today, -Math.floor(next() * 5));
    else if (roll < 0.1) when = addDays(today, 1 + Math.floor(next() * 60));
    else if (roll < 0.15) when = "someday";
    const loose = roll >= 0.15 && roll < 0.2;
    return {
      id: newId(),
      ...stamp,
      project: loose ? "" : project.id,
      heading: loose || i % 3 === 0 ? "" : project.headings[i % 2]!.id,
      title: `Task ${i} ${i % 7 === 0 ? "with a rather longer title that needs room in the row" : ""}`.trim(),
      notes: i % 5 === 0 ? "Some notes" : "",
      done,
      completedAt: done ? iso(now - Math.floor(next() * 90) * DAY_MS) : null,
      dueDate: roll > 0.5 && roll < 0.55 ? today : "",
      when,
      evening: roll < 0.05 && i % 4 === 0,
      checklist: i % 6 === 0 ? [{ id: "a", title: "one", done: true }, { id: "b", title: "two", done: false }] : [],
      tags: i % 9 === 0 ? ["errand"] : i % 11 === 0 ? ["deep work", "review"] : [],
      repeat: i % 50 === 0 ? { unit: "week", every: 1, mode: "schedule" } : null,
      estimateMin: i % 4 === 0 ? 30 : 0,
      position: i,
      todayPosition: roll < 0.05 ? i : 0,
    };
  });
  const entries = Array.from({ length: 20_000 }, (_, i) => {
    const start = now - Math.floor(next() * 365) * DAY_MS;
    const task = tasks[Math.floor(next() * TASKS)]!;
    return { id: newId(), ...stamp, project: task.project, task: task.id, start: iso(start), end: iso(start + 1_800_000), durationSec: 1800 };
  });
  const storage = new MemoryStorage();
  const values = { clients, projects, tasks, time_entries: entries, outbox: { seq: 1, ops: [] } };
  for (const [name, value] of Object.entries(values)) storage.data.set(STORAGE_PREFIX + name, JSON.stringify(value));
  return storage;
}

async function loadedStore(): Promise<LocalStore> {
  const store = new LocalStore({ storage: seededStorage(), source: "web" });
  await store.ready;
  return store;
}

function Screens({ store, path }: { store: LocalStore; path: string }) {
  return (
    <ServicesContext.Provider value={{ store } as unknown as Services}>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path="/app/tasks/:list" element={<ListPage />} />
          <Route path="/app/projects/:id" element={<ProjectPage />} />
        </Routes>
      </MemoryRouter>
    </ServicesContext.Provider>
  );
}

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

/** Renders `path` into a fresh root: script and layout until the rows are in the page, then until the next frame. */
async function mount(store: LocalStore, path: string): Promise<{ root: Root; script: number; frame: number; host: HTMLElement }> {
  const host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  const t0 = performance.now();
  flushSync(() => root.render(<Screens store={store} path={path} />));
  void host.offsetHeight;
  const script = performance.now() - t0;
  await nextFrame();
  return { root, host, script, frame: performance.now() - t0 };
}

async function firstPaint(path: string): Promise<Record<string, number>> {
  const store = await loadedStore();
  const resolved = path.replace("FIRST_PROJECT", firstProject);
  const filters = resolved.startsWith("/app/tasks/") ? { list: resolved.split("/").pop() as ListKey } : { project: firstProject };
  const first = await mount(store, resolved);
  const rows = first.host.querySelectorAll(".task-row").length;
  let listed = 0;
  const rule = once(() => (listed = store.tasks.list(filters).length));
  first.root.unmount();
  first.host.remove();
  const again = await mount(store, resolved);
  again.root.unmount();
  again.host.remove();
  return {
    "to-dos in the list": listed,
    "rows drawn first": rows,
    "first paint, script and layout (ms)": first.script,
    "first paint, to the next frame (ms)": first.frame,
    "again, script and layout (ms)": again.script,
    "the list's rule alone, store.tasks.list (ms)": rule,
  };
}

async function edits(): Promise<Record<string, number>> {
  const store = await loadedStore();
  const open = store.tasks.list({ list: "anytime" }).slice(0, 40);
  // What the sidebar recounts after every change: the lists' counts, and the projects with open to-dos.
  const counts: number[] = [];
  const sidebar: number[] = [];
  open.forEach((task, i) => {
    store.tasks.update(task.id, { title: `${task.title} ${i}` });
    counts.push(once(() => store.tasks.listCounts()));
    sidebar.push(once(() => projectsWithOpenTasks(store)));
  });

  // A tick in Today: the checkbox's own redraw, then the written completion with its recount and redraw.
  const today = await mount(store, "/app/tasks/today");
  const ticks: number[] = [];
  const written: number[] = [];
  for (let i = 0; i < 10; i++) {
    const box = today.host.querySelector<HTMLInputElement>(".task-row:not(.struck) .task-check")!;
    ticks.push(
      await onceAsync(async () => {
        box.click();
        await Promise.resolve();
        void today.host.offsetHeight;
      }),
    );
    written.push(
      once(() => {
        flushSync(() => commitAll());
        store.tasks.listCounts();
        projectsWithOpenTasks(store);
        void today.host.offsetHeight;
      }),
    );
    await nextFrame();
  }
  today.root.unmount();
  return {
    "listCounts after one edit (ms)": median(counts),
    "the sidebar's projects after one edit (ms)": median(sidebar),
    "tick of a checkbox in Today, redraw (ms)": median(ticks),
    "the tick written: store, sidebar counts and redraw (ms)": median(written),
  };
}

window.bench = { firstPaint, edits };
window.harnessReady = true;
