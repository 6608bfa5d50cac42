import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FocusSession } from "./focus-session.ts";
import { FOCUS_MINUTES_OFFERED, newPlan, type PlanStorage } from "./focus-plan.ts";
import type { Project, TimeEntry } from "./records.ts";
import { billableFlag, SessionControls, todaySeconds, type Composer } from "./session.ts";
import { ASSIGN_FAILED, START_FAILED } from "./session-texts.ts";
import type { LocalStore } from "./store.ts";
import { advanceMinutes, inTimeZone, loadedStore, TEST_ZONES, useClockAt } from "./test-helpers.ts";

beforeEach(() => useClockAt(new Date(2025, 2, 10, 9, 0)));
afterEach(() => vi.useRealTimers());

function memoryPlanStorage(): PlanStorage {
  const items = new Map<string, string>();
  return { getItem: (k) => items.get(k) ?? null, setItem: (k, v) => void items.set(k, v), removeItem: (k) => void items.delete(k) };
}

async function screen(prepare?: (store: LocalStore) => void) {
  const { store } = await loadedStore();
  prepare?.(store);
  const focus = new FocusSession({ entries: store.timeEntries, storage: memoryPlanStorage(), chime: () => undefined });
  const wakes: number[] = [];
  const controls = new SessionControls({ store, focus, wakeAudio: () => wakes.push(Date.now()) });
  await store.ready;
  await Promise.resolve();
  return { store, focus, controls, wakes, view: () => controls.getView() };
}

describe("begin", () => {
  it("with nothing picked on an empty store makes misc. (colour 1, not billable) and its Focus session, and runs on them", async () => {
    const { store, controls, view } = await screen();
    controls.begin();
    const running = store.timeEntries.running()!;
    const project = store.projects.get(running.project)!;
    expect(project).toMatchObject({ name: "misc.", color: 1, billable: false, status: "active" });
    expect(store.tasks.get(running.task)).toMatchObject({ title: "Focus session", project: project.id, done: false });
    expect(running.billable).toBe(false);
    expect(view().composer).toMatchObject({ project: project.id, task: running.task });
    expect(view().error).toBe("");
  });

  it.each<[string, (store: LocalStore) => void, Partial<Project>, number]>([
    ["reuses a misc. project whatever its case and spaces", (s) => void s.projects.create({ name: "  MISC. ", color: 5 }), { name: "MISC.", color: 5 }, 1],
    ["restores a done misc.", (s) => void s.projects.complete(s.projects.create({ name: "misc." }).id), { status: "done" as never, completedAt: null }, 1],
    ["unarchives an archived misc.", (s) => void s.projects.create({ name: "misc.", archived: true }), { archived: false }, 1],
    [
      "gives a new misc. the colour after the projects there are, archived ones included",
      (s) => {
        for (let i = 0; i < 8; i++) s.projects.create({ name: `P${i}`, archived: i === 0 });
      },
      { name: "misc.", color: 1 },
      9,
    ],
  ])("%s", async (_, prepare, expected, projectCount) => {
    const { store, controls } = await screen(prepare);
    controls.setTarget({ project: "", task: "" });
    controls.begin();
    const project = store.projects.get(store.timeEntries.running()!.project)!;
    const { status, ...rest } = expected;
    expect(project).toMatchObject(rest);
    if (status) expect(project.status).toBe("active");
    expect(store.projects.list({ includeArchived: true })).toHaveLength(projectCount);
  });

  it("makes a new Focus session when misc.'s is done, and reuses an open one", async () => {
    const { store, controls } = await screen((s) => {
      const misc = s.projects.create({ name: "misc." }).id;
      s.tasks.create({ title: "focus session", project: misc, done: true });
    });
    controls.setTarget({ project: "", task: "" });
    controls.begin();
    const first = store.timeEntries.running()!.task;
    expect(store.tasks.get(first)).toMatchObject({ title: "Focus session", done: false });
    controls.end();
    controls.setTarget({ project: "", task: "" });
    controls.begin();
    expect(store.timeEntries.running()!.task).toBe(first);
  });

  it("with a pick starts on it with the note trimmed; a preset starts a plan and wakes the audio first", async () => {
    const { store, focus, controls, wakes } = await screen((s) => void s.projects.create({ name: "Site", billable: true }));
    const site = store.projects.list()[0]!.id;
    controls.setTarget({ project: site, task: "" });
    controls.setDescription("  hero image ");
    controls.begin(45);
    expect(store.timeEntries.running()).toMatchObject({ project: site, description: "hero image", billable: true });
    expect(focus.getPlan()).toMatchObject({ focusSec: 2700, from: null });
    expect(wakes).toHaveLength(1);
  });

  it("while running without a plan, a preset puts the session on a block from now", async () => {
    const { focus, controls, wakes } = await screen();
    controls.begin();
    advanceMinutes(20);
    controls.begin(30);
    expect(focus.getPlan()).toEqual(newPlan(30, Date.now()));
    expect(wakes).toHaveLength(1);
    expect(FOCUS_MINUTES_OFFERED).toEqual([30, 45, 60]);
  });

  it("says it couldn't start when the picked project is archived", async () => {
    const { store, controls, view } = await screen((s) => void s.projects.create({ name: "Old" }));
    const old = store.projects.list()[0]!.id;
    controls.setTarget({ project: old, task: "" });
    store.projects.update(old, { archived: true });
    controls.begin();
    expect(view().error).toBe(START_FAILED);
    expect(store.timeEntries.running()).toBeNull();
  });
});

describe("the composer", () => {
  it("seeds once from the latest entry, leaving billable open", async () => {
    const { store, controls, view } = await screen((s) => {
      const p = s.projects.create({ name: "Site" }).id;
      s.timeEntries.create({ project: p, description: "older", start: new Date(2025, 2, 9, 8), end: new Date(2025, 2, 9, 9) });
      s.timeEntries.create({ project: p, description: "latest", start: new Date(2025, 2, 9, 10), end: new Date(2025, 2, 9, 11) });
    });
    expect(view().composer).toMatchObject({ project: store.projects.list()[0]!.id, task: null, description: "latest", billable: null, seeded: true });
    controls.setDescription("mine");
    store.timeEntries.create({ project: "", description: "newer", start: new Date(2025, 2, 9, 12), end: new Date(2025, 2, 9, 13) });
    expect(view().composer.description).toBe("mine");
  });

  it("without entries, seeds with the first active project once there is one, and replaces a picked project that is gone", async () => {
    const { store, view } = await screen();
    expect(view().composer.seeded).toBe(false);
    store.projects.create({ name: "Zed" });
    const alpha = store.projects.create({ name: "Alpha" }).id;
    const zed = store.projects.list().find((p) => p.name === "Zed")!.id;
    expect(view().composer).toMatchObject({ project: zed, seeded: true });
    store.projects.remove(zed);
    expect(view().composer.project).toBe(alpha);
  });

  it("while paused, neither the composer nor the running entry's editors change anything", async () => {
    const { store, controls, view } = await screen((s) => void s.projects.create({ name: "Site" }));
    controls.begin();
    controls.pause();
    const before = { composer: view().composer, held: store.timeEntries.held() };
    controls.setDescription("changed");
    controls.setTarget({ project: "", task: "" });
    controls.setBillable(true);
    controls.switchTo({ project: "", task: "" });
    expect(view().composer).toBe(before.composer);
    expect(store.timeEntries.held()).toEqual(before.held);
  });
});

describe("the billable flag", () => {
  const composer = (billable: boolean | null): Composer => ({ project: null, task: null, description: "", billable, seeded: true });
  const entry = (billable: boolean) => ({ billable }) as TimeEntry;
  const project = (billable: boolean) => ({ billable }) as Project;
  it.each([
    ["the current entry's", entry(false), composer(true), project(true), false],
    ["else the composer's", null, composer(false), project(true), false],
    ["else the project's", null, composer(null), project(true), true],
    ["else false", null, composer(null), null, false],
  ])("is %s", (_, current, comp, proj, expected) => {
    expect(billableFlag(current, comp, proj)).toBe(expected);
  });
});

describe("the session prompt", () => {
  it("opens on pausing a session with neither project nor task; picking a project files the whole chain", async () => {
    const { store, controls, view } = await screen((s) => void s.projects.create({ name: "Site", rate: 80 }));
    const site = store.projects.list()[0]!.id;
    store.timeEntries.start({});
    advanceMinutes(10);
    store.timeEntries.pause();
    advanceMinutes(5);
    store.timeEntries.resume();
    advanceMinutes(15);
    controls.pause();
    const held = store.timeEntries.held()!;
    expect(view().prompt).toEqual({ kind: "assign", entryId: held.id, ended: false });
    expect(held.carriedSec + held.durationSec).toBe(25 * 60);
    expect(controls.assign(held.id, { project: site, task: "" })).toBe(true);
    expect(view().prompt).toBeNull();
    expect(store.timeEntries.list().map((e) => [e.project, e.rate])).toEqual([
      [site, 80],
      [site, 80],
    ]);
  });

  it("opens ended on End; Keep as Misc. leaves the entry as it is; a failed assign says so and stays open", async () => {
    const { store, controls, view } = await screen();
    store.timeEntries.start({});
    advanceMinutes(5);
    controls.end();
    const ended = store.timeEntries.list()[0]!;
    expect(view().prompt).toEqual({ kind: "assign", entryId: ended.id, ended: true });
    expect(controls.assign(ended.id, { project: "nosuchproject12", task: "" })).toBe(false);
    expect(view()).toMatchObject({ error: ASSIGN_FAILED, prompt: { ended: true } });
    controls.closePrompt();
    expect(view().prompt).toBeNull();
    expect(store.timeEntries.get(ended.id)).toMatchObject({ project: "", task: "" });
  });

  it("stays shut for a session that has a project, and End on a paused session uses the held entry", async () => {
    const { store, controls, view } = await screen((s) => void s.projects.create({ name: "Site" }));
    controls.begin();
    controls.pause();
    controls.end();
    expect(view().prompt).toBeNull();
    store.timeEntries.start({});
    store.timeEntries.pause();
    const held = store.timeEntries.held()!;
    controls.end();
    expect(view().prompt).toEqual({ kind: "assign", entryId: held.id, ended: true });
    expect(store.timeEntries.held()).toBeNull();
  });
});

describe("switching", () => {
  async function running() {
    const setup = await screen((s) => {
      s.projects.create({ name: "Site", billable: true });
      s.projects.create({ name: "Blog", billable: false });
    });
    const [blog, site] = setup.store.projects.list().map((p) => p.id) as [string, string];
    setup.controls.setTarget({ project: site, task: "" });
    setup.controls.setDescription("hero");
    setup.controls.begin(30);
    advanceMinutes(10);
    return { ...setup, site, blog };
  }

  it("asks only for a different target while a session runs", async () => {
    const { controls, site, blog } = await running();
    expect(controls.needsSwitch({ project: site, task: "" })).toBe(false);
    expect(controls.needsSwitch({ project: blog, task: "" })).toBe(true);
    controls.pause();
    expect(controls.needsSwitch({ project: blog, task: "" })).toBe(false);
  });

  it.each([
    ["restart", 1, "hero", 0, false],
    ["carry", 2, "hero", 600, true],
    ["new", 2, "", 0, false],
  ] as const)("%s: %i entries, the note %j, %i seconds carried, plan kept %s", async (mode, count, description, carried, planKept) => {
    const { store, focus, controls, blog } = await running();
    controls.switchTo({ project: blog, task: "" }, mode);
    expect(store.timeEntries.list()).toHaveLength(count);
    expect(store.timeEntries.running()).toMatchObject({ project: blog, description, carriedSec: carried, billable: false });
    expect(focus.getPlan() !== null).toBe(planKept);
  });

  it("without a mode moves the running entry in place, with the new project's billing; the same target changes nothing", async () => {
    const { store, controls, site, blog } = await running();
    const id = store.timeEntries.running()!.id;
    const before = store.pendingCount();
    controls.switchTo({ project: site, task: "" });
    expect(store.pendingCount()).toBe(before);
    controls.switchTo({ project: blog, task: "" });
    expect(store.timeEntries.running()).toMatchObject({ id, project: blog, billable: false });
  });

  it("while idle picks the target in the composer", async () => {
    const { controls, view, store } = await screen((s) => void s.projects.create({ name: "Site" }));
    const site = store.projects.list()[0]!.id;
    controls.switchTo({ project: "", task: "" });
    expect(view().composer).toMatchObject({ project: null, task: null });
    controls.switchTo({ project: site, task: "" });
    expect(view().composer).toMatchObject({ project: site, task: null });
  });
});

describe.each(TEST_ZONES)("today's time in %s", (zone) => {
  it(
    "counts entries that started today and ended, and the running entry without its carried seconds",
    inTimeZone(zone, async () => {
      useClockAt(new Date(2025, 2, 30, 12, 0));
      const { store } = await loadedStore();
      store.timeEntries.create({ start: new Date(2025, 2, 29, 23, 0), end: new Date(2025, 2, 30, 1, 0) });
      store.timeEntries.create({ start: new Date(2025, 2, 30, 8, 0), end: new Date(2025, 2, 30, 9, 30) });
      store.timeEntries.start({ start: new Date(2025, 2, 30, 11, 0), carriedSec: 3600 });
      expect(todaySeconds(store, Date.now())).toBe(90 * 60 + 60 * 60);
    }),
  );
});
