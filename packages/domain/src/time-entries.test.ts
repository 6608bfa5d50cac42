import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { advanceMinutes, loadedStore, useClockAt } from "./test-helpers.ts";
import { sessionSeconds } from "./time-entries.ts";

const NINE = new Date(2025, 2, 10, 9, 0);
const minutes = (n: number) => n * 60_000;

beforeEach(() => useClockAt(NINE));
afterEach(() => vi.useRealTimers());

async function storeWithProject() {
  const { store, storage } = await loadedStore({}, "desktop");
  const client = store.clients.create({ name: "Client", defaultRate: 80 });
  const project = store.projects.create({ name: "Site", client: client.id, billable: false });
  return { store, storage, project, client };
}

describe("running entry", () => {
  it("keeps one running entry, ending the previous one at the new start", async () => {
    const { store, project } = await storeWithProject();
    const first = store.timeEntries.start({ project: project.id }).entry;
    advanceMinutes(20);
    const { entry, stopped } = store.timeEntries.start({ description: "second" });
    expect(stopped.map((e) => e.id)).toEqual([first.id]);
    expect(store.timeEntries.get(first.id)).toMatchObject({ durationSec: 1200, end: new Date(NINE.getTime() + minutes(20)) });
    expect(store.timeEntries.running()!.id).toBe(entry.id);
    expect(store.timeEntries.count({ includeRunning: false })).toBe(1);
    expect(entry).toMatchObject({ source: "desktop", project: "", billable: false });
  });

  it("ends the running entry now, not in the future, when the start lies ahead", async () => {
    const { store } = await storeWithProject();
    const first = store.timeEntries.start().entry;
    advanceMinutes(5);
    store.timeEntries.start({ start: new Date(Date.now() + minutes(30)) });
    expect(store.timeEntries.get(first.id)!.end).toEqual(new Date());
  });

  it("takes the rate from the caller, the project, its client, then the profile", async () => {
    const { store, project, client } = await storeWithProject();
    expect(store.timeEntries.start({ project: project.id, rate: 12 }).entry.rate).toBe(12);
    expect(store.timeEntries.start({ project: project.id }).entry.rate).toBe(80);
    store.projects.update(project.id, { rate: 95 });
    expect(store.timeEntries.start({ project: project.id }).entry.rate).toBe(95);
    store.clients.update(client.id, { defaultRate: 0 });
    store.profile.update({ defaultRate: 40 });
    expect(store.timeEntries.start({}).entry.rate).toBe(40);
  });

  it("refuses unknown and archived projects without changing anything", async () => {
    const { store, project } = await storeWithProject();
    store.timeEntries.start();
    store.projects.update(project.id, { archived: true });
    const pending = store.pendingCount();
    expect(() => store.timeEntries.start({ project: "missing" })).toThrow("Project not found.");
    expect(() => store.timeEntries.switchTo("restart", { project: project.id })).toThrow("That project is archived.");
    expect(store.pendingCount()).toBe(pending);
    expect(store.timeEntries.running()).not.toBeNull();
  });
});

describe("held sessions", () => {
  it("resumes a pause with the carried seconds, not counting the pause", async () => {
    const { store, project } = await storeWithProject();
    store.timeEntries.start({ project: project.id, description: "work", carriedSec: 100 });
    advanceMinutes(25);
    const paused = store.timeEntries.pause()!;
    expect(paused).toMatchObject({ hold: "pause", durationSec: 1500 });
    expect(store.timeEntries.held()!.id).toBe(paused.id);
    advanceMinutes(10);
    const resumed = store.timeEntries.resume()!;
    expect(resumed).toMatchObject({ carriedSec: 1600, description: "work", project: project.id, start: new Date() });
    expect(store.timeEntries.held()).toBeNull();
    expect(store.timeEntries.get(paused.id)!.hold).toBe("");
  });

  it.each([
    [12 * 60, true],
    [13 * 60, false],
  ])("%i minutes after a pause the entry is held: %s", async (after, held) => {
    const { store } = await storeWithProject();
    store.timeEntries.start();
    store.timeEntries.pause();
    advanceMinutes(after);
    expect(store.timeEntries.held() !== null).toBe(held);
    expect(store.timeEntries.resume() !== null).toBe(held);
  });

  it("puts the running entry on a break until the given minutes from now", async () => {
    const { store } = await storeWithProject();
    expect(store.timeEntries.takeBreak(5)).toBeNull();
    store.timeEntries.start();
    expect(() => store.timeEntries.takeBreak(0)).toThrow("A break needs a length.");
    const onBreak = store.timeEntries.takeBreak(15)!;
    expect(onBreak).toMatchObject({ hold: "break", breakUntil: new Date(NINE.getTime() + minutes(15)) });
    expect(store.timeEntries.pause()).toBeNull();
    store.timeEntries.stop();
    expect(store.timeEntries.held()).toBeNull();
  });
});

describe("time away from the desk", () => {
  it.each(["continue", "stop"] as const)("discard and %s: the entry ends where the time away began", async (then) => {
    const { store, project } = await storeWithProject();
    const task = store.tasks.create({ title: "Copy", project: project.id });
    const running = store.timeEntries.start({ project: project.id, task: task.id, description: "Landing page", carriedSec: 600, rate: 70 }).entry;
    advanceMinutes(90);
    const since = new Date(NINE.getTime() + minutes(50));

    const next = store.timeEntries.discardAway(running.id, since, then);

    expect(store.timeEntries.get(running.id)).toMatchObject({ end: since, durationSec: 3000 });
    if (then === "stop") {
      expect(next).toBeNull();
      expect(store.timeEntries.running()).toBeNull();
      expect(store.timeEntries.count()).toBe(1);
      return;
    }
    expect(next).toMatchObject({ project: project.id, task: task.id, description: "Landing page", rate: 70, start: new Date(), carriedSec: 3600 });
    expect(store.timeEntries.running()!.id).toBe(next!.id);
    expect(store.timeEntries.count()).toBe(2);
  });

  it("never ends the entry before its start nor after now, and leaves another session alone", async () => {
    const { store } = await storeWithProject();
    const first = store.timeEntries.start().entry;
    advanceMinutes(30);
    expect(store.timeEntries.discardAway("otherentry00000", new Date(NINE), "stop")).toBeNull();
    expect(store.timeEntries.running()!.id).toBe(first.id);

    store.timeEntries.discardAway(first.id, new Date(NINE.getTime() - minutes(60)), "stop");
    expect(store.timeEntries.get(first.id)).toMatchObject({ end: NINE, durationSec: 0 });

    const second = store.timeEntries.start().entry;
    store.timeEntries.discardAway(second.id, new Date(Date.now() + minutes(60)), "stop");
    expect(store.timeEntries.get(second.id)!.end).toEqual(new Date());
  });

  it("refuses to continue on a project archived meanwhile, changing nothing", async () => {
    const { store, project } = await storeWithProject();
    const running = store.timeEntries.start({ project: project.id }).entry;
    store.projects.update(project.id, { archived: true });
    advanceMinutes(40);
    expect(() => store.timeEntries.discardAway(running.id, new Date(NINE.getTime() + minutes(10)), "continue")).toThrow("That project is archived.");
    expect(store.timeEntries.running()!.id).toBe(running.id);
  });
});

describe("create with an id", () => {
  it("keeps a well-formed id once and refuses it the second time", async () => {
    const { store } = await storeWithProject();
    const input = { id: "cc0block0000001", start: new Date(NINE.getTime() - minutes(60)), end: new Date(NINE.getTime() - minutes(30)) };
    const entry = store.timeEntries.create(input);
    expect(entry).toMatchObject({ id: "cc0block0000001", durationSec: 1800, billable: true, carriedSec: 0 });
    expect(() => store.timeEntries.create(input)).toThrow("An entry with this id already exists.");
    expect(store.timeEntries.create({ ...input, id: "Not-An-Id" }).id).toMatch(/^[a-z0-9]{15}$/);
  });

  it("stops the running entry at the new running entry's start", async () => {
    const { store } = await storeWithProject();
    const old = store.timeEntries.start({ start: new Date(NINE.getTime() - minutes(60)) }).entry;
    store.timeEntries.create({ start: new Date(NINE.getTime() - minutes(15)) });
    expect(store.timeEntries.get(old.id)!.end).toEqual(new Date(NINE.getTime() - minutes(15)));
  });
});

describe("update and the outbox", () => {
  it("queues the changed fields with the new duration, and restarting an entry stops the others", async () => {
    const { store } = await storeWithProject();
    const done = store.timeEntries.create({ start: new Date(NINE.getTime() - minutes(90)), end: new Date(NINE.getTime() - minutes(60)) });
    for (const op of store.sync.outbox()) store.sync.acknowledge(op);
    store.timeEntries.update(done.id, { start: new Date(NINE.getTime() - minutes(80)) });
    expect(store.sync.outbox()).toMatchObject([
      { action: "update", data: { start: new Date(NINE.getTime() - minutes(80)).toISOString(), durationSec: 1200 } },
    ]);
    const running = store.timeEntries.start().entry;
    store.timeEntries.update(done.id, { end: null });
    expect(store.timeEntries.get(running.id)!.end).toEqual(new Date());
    expect(store.timeEntries.running()!.id).toBe(done.id);
    expect(() => store.timeEntries.update("missing", {})).toThrow("Entry not found.");
  });
});

describe("sessions across entries", () => {
  it("assign on the third entry of a resumed session reaches the first two", async () => {
    const { store, project } = await storeWithProject();
    const other = store.timeEntries.create({ start: new Date(NINE.getTime() - minutes(120)), end: new Date(NINE.getTime() - minutes(100)) });
    const first = store.timeEntries.start().entry;
    advanceMinutes(10);
    store.timeEntries.pause();
    advanceMinutes(5);
    const second = store.timeEntries.resume()!;
    advanceMinutes(10);
    store.timeEntries.takeBreak(5);
    advanceMinutes(5);
    const third = store.timeEntries.resume()!;
    expect(third.carriedSec).toBe(1200);

    const assigned = store.timeEntries.assign(third.id, project.id, "");
    expect(assigned.map((e) => e.id)).toEqual([first.id, second.id, third.id]);
    for (const entry of assigned) expect(entry).toMatchObject({ project: project.id, billable: false, rate: 80 });
    expect(store.timeEntries.get(other.id)!.project).toBe("");
    expect(() => store.timeEntries.assign(third.id, "missing", "")).toThrow("Project not found.");
  });

  it.each([
    ["restart", "old", 0, false],
    ["carry", "old", 600 + 30, true],
    ["new", "", 0, true],
  ] as const)("switching with %s", async (mode, description, carriedSec, keepsOld) => {
    const { store, project } = await storeWithProject();
    const old = store.timeEntries.start({ description: "old", carriedSec: 30 }).entry;
    advanceMinutes(10);
    const { entry } = store.timeEntries.switchTo(mode, { project: project.id });
    expect(entry).toMatchObject({ description, carriedSec, project: project.id });
    expect(store.timeEntries.get(old.id) !== null).toBe(keepsOld);
    expect(store.timeEntries.switchTo(mode, { project: project.id, description: "relayed" }).entry.description).toBe("relayed");
  });

  it("counts session seconds from the carried ones", async () => {
    const { store } = await storeWithProject();
    const entry = store.timeEntries.start({ carriedSec: 60 }).entry;
    expect(sessionSeconds(entry, Date.now() + 90_400)).toBe(150);
  });

  it("updateRunning moves the entry to another project and drops a task of the old one", async () => {
    const { store, project } = await storeWithProject();
    const other = store.projects.create({ name: "Other", rate: 50 });
    const task = store.tasks.create({ title: "t", project: project.id });
    expect(store.timeEntries.updateRunning({ description: "x" })).toBeNull();
    store.timeEntries.start({ project: project.id, task: task.id });
    const moved = store.timeEntries.updateRunning({ project: other.id, description: "moved" })!;
    expect(moved).toMatchObject({ project: other.id, task: "", rate: 50, description: "moved" });
  });
});

describe("list", () => {
  it("filters by range and project, orders by range, and pages", async () => {
    const { store, project } = await storeWithProject();
    for (let day = 1; day <= 6; day++) {
      store.timeEntries.create({
        project: day % 2 ? project.id : "",
        start: new Date(2025, 1, day, 9),
        end: new Date(2025, 1, day, 10),
      });
    }
    store.timeEntries.start();
    const days = (entries: { start: Date }[]) => entries.map((e) => e.start.getDate());
    expect(days(store.timeEntries.list({ from: new Date(2025, 1, 2), to: new Date(2025, 1, 5) }))).toEqual([2, 3, 4]);
    expect(days(store.timeEntries.list({ includeRunning: false, limit: 2 }))).toEqual([6, 5]);
    expect(days(store.timeEntries.list({ project: project.id, offset: 1 }))).toEqual([3, 1]);
    expect(store.timeEntries.count({})).toBe(7);
    expect(store.timeEntries.count({ offset: 5, limit: 10 })).toBe(2);
    expect(store.timeEntries.list({ project: project.id })[0]!.expand?.project?.expand?.client?.name).toBe("Client");
  });
});
