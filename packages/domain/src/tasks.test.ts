import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { listOf, showsInToday } from "./task-lists.ts";
import { loadedStore, useClockAt } from "./test-helpers.ts";
import { inZone, ZONES } from "./test-zones.ts";

// Monday 10 March 2025, a working morning.
beforeEach(() => useClockAt(new Date(2025, 2, 10, 9, 0)));
afterEach(() => vi.useRealTimers());

async function taskStore() {
  const { store } = await loadedStore();
  const client = store.clients.create({ name: "Client" });
  const project = store.projects.create({ name: "Project", client: client.id });
  return { store, client, project };
}

describe("lists", () => {
  it("puts each task in its list, and due tasks in Today as well", async () => {
    const { store, project, client } = await taskStore();
    const ids = {
      yesterday: store.tasks.create({ title: "yesterday", when: "2025-03-09" }).id,
      tomorrow: store.tasks.create({ title: "tomorrow", when: "2025-03-11" }).id,
      inbox: store.tasks.create({ title: "inbox" }).id,
      project: store.tasks.create({ title: "project", project: project.id }).id,
      client: store.tasks.create({ title: "client", client: client.id }).id,
      due: store.tasks.create({ title: "due today", project: project.id, dueDate: "2025-03-10" }).id,
      someday: store.tasks.create({ title: "someday", when: "someday" }).id,
      done: store.tasks.create({ title: "done", done: true }).id,
    };
    const titles = (list: Parameters<typeof store.tasks.list>[0]) => store.tasks.list(list).map((t) => t.title);
    expect(titles({ list: "today" })).toEqual(["due today", "yesterday"]);
    expect(titles({ list: "upcoming" })).toEqual(["tomorrow"]);
    expect(titles({ list: "inbox" })).toEqual(["inbox"]);
    expect(titles({ list: "anytime" })).toEqual(["project", "client", "due today"]);
    expect(titles({ list: "someday" })).toEqual(["someday"]);
    expect(titles({ list: "logbook" })).toEqual(["done"]);
    expect(store.tasks.listCounts()).toEqual({ inbox: 1, today: 2, upcoming: 1, anytime: 3, someday: 1, logbook: 1 });
    expect(titles({ client: client.id })).toEqual(["project", "client", "due today"]);
    expect(titles({ project: "", includeDone: false, search: "  DAY " })).toEqual(["yesterday", "someday"]);
    expect(store.tasks.counts()).toEqual({ [project.id]: { open: 2, done: 0 } });
    expect(Object.keys(ids)).toHaveLength(8);
  });

  it("orders Today by its own positions, which reorderToday renumbers", async () => {
    const { store } = await taskStore();
    const a = store.tasks.create({ title: "a", when: "2025-03-10" });
    const b = store.tasks.create({ title: "b", when: "2025-03-08" });
    const c = store.tasks.create({ title: "c", dueDate: "2025-03-01" });
    expect([a.todayPosition, b.todayPosition, c.todayPosition]).toEqual([1, 2, 0]);
    store.tasks.reorderToday([c.id, b.id]);
    expect(store.tasks.list({ list: "today" }).map((t) => [t.title, t.todayPosition])).toEqual([
      ["c", 1],
      ["b", 2],
      ["a", 3],
    ]);
  });

  it("groups a project's list under its open headings, closed tasks last", async () => {
    const { store, project } = await taskStore();
    const later = store.projects.addHeading(project.id, { title: "Later" });
    const old = store.projects.addHeading(project.id, { title: "Old" });
    const loose = store.tasks.create({ title: "loose", project: project.id });
    const finished = store.tasks.create({ title: "finished", project: project.id, heading: later.id });
    const first = store.tasks.create({ title: "first", project: project.id, heading: later.id });
    const underOld = store.tasks.create({ title: "under old", project: project.id, heading: old.id });
    store.tasks.setDone(finished.id);
    store.projects.update(project.id, {
      headings: store.projects.get(project.id)!.headings.map((h) => (h.id === old.id ? { ...h, archived: true } : h)),
    });
    const groups = store.tasks.projectGroups(project.id);
    expect(groups.map((g) => [g.heading?.title ?? null, g.tasks.map((t) => t.title)])).toEqual([
      [null, ["loose", "under old"]],
      ["Later", ["first", "finished"]],
    ]);
    expect(store.tasks.progress(project.id)).toBe(0.25);
    store.tasks.reorder(project.id, [first.id, underOld.id]);
    expect(store.tasks.get(first.id)!.position).toBe(1);
    expect(store.tasks.get(loose.id)!.position).toBe(3);
  });
});

describe("input rules", () => {
  it.each([
    [{ title: "   " }, "A task needs a title."],
    [{ title: "t", dueDate: "2025-02-30" }, "A due date is a day, YYYY-MM-DD."],
    [{ title: "t", when: "tomorrow" }, 'A When is "", "someday" or a day, YYYY-MM-DD.'],
    [{ title: "t", estimateMin: -1 }, "An estimate is a number of minutes, 0 or more."],
    [{ title: "t", repeat: { every: 2 } }, "A repeat rule needs a unit of day, week, month or year."],
    [{ title: "t", heading: "h" }, "Only a project's task can go under a heading."],
    [{ title: "t", project: "missing" }, "Project not found."],
    [{ title: "t", client: "missing" }, "Client not found."],
  ])("refuses %j", async (input, message) => {
    const { store } = await taskStore();
    expect(() => store.tasks.create(input)).toThrow(message);
    expect(store.tasks.list()).toHaveLength(0);
  });

  it("cleans titles, tags, checklists and estimates", async () => {
    const { store } = await taskStore();
    const task = store.tasks.create({
      title: "  Write  ",
      tags: [" x", "y", "x", " "],
      checklist: [{ title: " step ", done: true }, { id: "keep", title: "b" }],
      estimateMin: 12.6,
    });
    expect(task).toMatchObject({ title: "Write", tags: ["x", "y"], estimateMin: 13, position: 1 });
    expect(task.checklist).toMatchObject([{ title: "step", done: true }, { id: "keep", title: "b", done: false }]);
    expect(task.checklist[0]!.id).toMatch(/^[a-z0-9]{15}$/);
  });

  it("moving a task from a project to a client clears its project and heading and puts it last", async () => {
    const { store, project, client } = await taskStore();
    const heading = store.projects.addHeading(project.id, { title: "H" });
    store.tasks.create({ title: "already there", client: client.id });
    const task = store.tasks.create({ title: "moving", project: project.id, heading: heading.id });
    const moved = store.tasks.update(task.id, { client: client.id });
    expect(moved).toMatchObject({ project: "", heading: "", client: client.id, position: 2 });
    expect(() => store.tasks.moveToHeading(task.id, heading.id)).toThrow("Only a project's task can go under a heading.");
  });

  it("tracks done and canceled together", async () => {
    const { store } = await taskStore();
    const task = store.tasks.create({ title: "t" });
    expect(store.tasks.cancel(task.id)).toMatchObject({ canceled: true, done: false, completedAt: new Date() });
    expect(store.tasks.setDone(task.id)).toMatchObject({ canceled: false, done: true });
    expect(store.tasks.setDone(task.id, false)).toMatchObject({ done: false, completedAt: null });
  });
});

describe("repeating tasks", () => {
  it("completing a daily task for today makes tomorrow's with an open checklist; canceling makes none", async () => {
    const { store } = await taskStore();
    const daily = store.tasks.create({
      title: "standup",
      when: "2025-03-10",
      repeat: { unit: "day" },
      checklist: [{ title: "notes", done: true }],
      reminderAt: new Date(2025, 2, 10, 8, 30),
    });
    store.tasks.setDone(daily.id);
    const next = store.tasks.list({ includeDone: false });
    expect(next).toHaveLength(1);
    expect(next[0]).toMatchObject({ title: "standup", when: "2025-03-11", done: false, reminderAt: new Date(2025, 2, 11, 8, 30) });
    expect(next[0]!.checklist.map((item) => item.done)).toEqual([false]);

    store.tasks.cancel(next[0]!.id);
    expect(store.tasks.list({ includeDone: false, includeCanceled: false })).toHaveLength(0);
  });

  it("moves the due date by the same shift as the schedule", async () => {
    const { store } = await taskStore();
    const task = store.tasks.create({ title: "report", when: "2025-03-08", dueDate: "2025-03-10", repeat: { unit: "week" } });
    store.tasks.setDone(task.id);
    expect(store.tasks.list({ includeDone: false })[0]).toMatchObject({ when: "2025-03-15", dueDate: "2025-03-17" });
  });

  it("makes nothing once the rule has ended", async () => {
    const { store } = await taskStore();
    const task = store.tasks.create({ title: "last", dueDate: "2025-03-10", repeat: { unit: "day", end: "2025-03-10" } });
    store.tasks.setDone(task.id);
    expect(store.tasks.list()).toHaveLength(1);
  });
});

describe("time recorded", () => {
  it("sums the stopped entries of each task and each project; a running entry adds nothing yet", async () => {
    const { store, project } = await taskStore();
    const task = store.tasks.create({ title: "t", project: project.id });
    const start = new Date(2025, 2, 10, 7, 0);
    store.timeEntries.create({ project: project.id, task: task.id, start, end: new Date(start.getTime() + 1_500_000) });
    store.timeEntries.create({ project: project.id, start, end: new Date(start.getTime() + 600_000) });
    store.timeEntries.start({ project: project.id, task: task.id });
    const recorded = store.tasks.recorded();
    expect([recorded.tasks.get(task.id), recorded.projects.get(project.id)]).toEqual([1500, 2100]);
  });
});

describe("tags, attachments and clearing", () => {
  it("counts tags of open tasks and live projects; attachments stay local", async () => {
    const { store, project } = await taskStore();
    store.projects.update(project.id, { tags: ["client work"] });
    const task = store.tasks.create({ title: "t", tags: ["urgent"], project: project.id });
    store.tasks.addTag(task.id, "client work");
    store.tasks.create({ title: "closed", tags: ["urgent"], done: true });
    expect(store.tags.list()).toEqual([
      { tag: "client work", tasks: 1, projects: 1, count: 2 },
      { tag: "urgent", tasks: 1, projects: 0, count: 1 },
    ]);
    const before = store.sync.outbox().length;
    store.tasks.setAttachments(task.id, ["blob:1"]);
    expect(store.sync.outbox()).toHaveLength(before);
    expect(store.tasks.removeTag(task.id, "urgent").tags).toEqual(["client work"]);
  });

  it("clearDone deletes the project's closed tasks only", async () => {
    const { store, project } = await taskStore();
    store.tasks.create({ title: "open", project: project.id });
    store.tasks.create({ title: "done", project: project.id, done: true });
    store.tasks.create({ title: "canceled", project: project.id, canceled: true });
    store.tasks.create({ title: "elsewhere", done: true });
    expect(store.tasks.clearDone(project.id)).toBe(2);
    expect(store.tasks.list().map((t) => t.title).sort()).toEqual(["elsewhere", "open"]);
  });
});

describe.each(ZONES)("stored dates that are not days, in %s", (zone) => {
  inZone(zone);
  const NOT_DAYS = ["2026-02-30", "tomorrow", "2026-3-1", "2025-03-09T10:00:00Z", " ", "0000-01-01", "0NaN-NaN-NaN"];
  const seeded = (fields: Record<string, unknown>) =>
    loadedStore({
      tasks: [{ id: "t00000000000001", title: "stored", created: "2025-01-01T00:00:00Z", position: 1, repeat: { unit: "day" }, ...fields }],
    });

  it.each(NOT_DAYS)("a `when` of %j counts as no date, and is kept until changed", async (text) => {
    const { store } = await seeded({ when: text });
    const task = store.tasks.get("t00000000000001")!;
    expect([listOf(task, "2025-03-10"), showsInToday(task, "2025-03-10")]).toEqual(["inbox", false]);
    expect(store.tasks.listCounts()).toMatchObject({ inbox: 1, today: 0, upcoming: 0 });

    store.tasks.setDone(task.id);
    expect(store.tasks.get(task.id)).toMatchObject({ done: true, when: text });
    const [next] = store.tasks.list({ includeDone: false });
    expect(next).toMatchObject({ when: "2025-03-11", dueDate: "" });
    expect(store.sync.outbox().map((op) => op.action)).toEqual(["update", "create"]);
  });

  it.each(NOT_DAYS)("a `dueDate` of %j counts as no due date, and is kept until changed", async (text) => {
    const { store } = await seeded({ dueDate: text, project: "" });
    const task = store.tasks.get("t00000000000001")!;
    expect([listOf(task, "2025-03-10"), showsInToday(task, "2025-03-10")]).toEqual(["inbox", false]);
    expect(store.tasks.list({ list: "today" })).toEqual([]);

    store.tasks.update(task.id, { title: "renamed" });
    expect(store.tasks.get(task.id)!.dueDate).toBe(text);
    store.tasks.setDone(task.id);
    expect(store.tasks.list({ includeDone: false })[0]).toMatchObject({ when: "2025-03-11", dueDate: "" });
  });

  it("reads the years 0001 to 9999 as written, and makes no instance past 9999", async () => {
    const { store } = await seeded({ when: "0050-12-31", dueDate: "0051-01-02" });
    const task = store.tasks.get("t00000000000001")!;
    expect(showsInToday(task, "2025-03-10")).toBe(true);
    store.tasks.setDone(task.id);
    expect(store.tasks.list({ includeDone: false })[0]).toMatchObject({ when: "0051-01-01", dueDate: "0051-01-03" });

    const last = store.tasks.create({ title: "last", when: "9999-12-31", repeat: { unit: "day" } });
    expect(() => store.tasks.setDone(last.id)).not.toThrow();
    expect(store.tasks.list({ search: "last" }).map((t) => t.done)).toEqual([true]);
  });
});
