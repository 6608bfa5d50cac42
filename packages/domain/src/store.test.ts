import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryStorage, type KeyValueStorage } from "./kv-storage.ts";
import { STORAGE_PREFIX } from "./store-core.ts";
import { LocalStore } from "./store.ts";
import { pageKey } from "./stored-format.ts";
import { ACCOUNT_META, loadedStore, reloaded, useClockAt } from "./test-helpers.ts";

beforeEach(() => useClockAt(new Date(2025, 2, 10, 9, 0)));
afterEach(() => vi.useRealTimers());

describe("write-behind", () => {
  it("writes a burst of edits as one batch, 150 ms after the first, holding only what changed", async () => {
    const { store, storage } = await loadedStore({ tasks: [{ id: "untouched000001", title: "Stays" }] });
    const client = store.clients.create({ name: "Acme" });
    store.clients.update(client.id, { email: "a@acme.test" });
    store.clients.update(client.id, { phone: "123" });

    await vi.advanceTimersByTimeAsync(149);
    expect(storage.writes).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(storage.writes).toHaveLength(1);
    const keys = storage.writtenKeys();
    expect(keys).toContain(pageKey("clients", 0));
    expect(keys).toContain(pageKey("outbox", 0));
    expect(keys.some((key) => key.includes("tasks"))).toBe(false);
    expect((await reloaded(storage)).clients.get(client.id)).toMatchObject({ name: "Acme", email: "a@acme.test", phone: "123" });
  });

  it("flush writes at once and cancels the timer; settled waits for the timer", async () => {
    const { store, storage } = await loadedStore();
    store.projects.create({ name: "Site" });
    await store.flush();
    expect(storage.writes).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1000);
    expect(storage.writes).toHaveLength(1);

    store.projects.create({ name: "Next" });
    let settled = false;
    void store.settled().then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(100);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(50);
    expect(settled).toBe(true);
    expect(storage.writes).toHaveLength(2);
  });

  it("never writes before loading ends, and keeps records made meanwhile", async () => {
    const storage = new MemoryStorage();
    storage.data.set(STORAGE_PREFIX + "clients", JSON.stringify([{ id: "storedclient001", name: "Old" }]));
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const slow: KeyValueStorage = {
      get: async (key) => (await gate, storage.get(key)),
      getAll: async (prefix) => (await gate, storage.getAll(prefix)),
      write: (batch) => storage.write(batch),
    };
    const store = new LocalStore({ storage: slow });
    store.clients.create({ name: "Early" });
    await vi.advanceTimersByTimeAsync(500);
    expect(storage.writes).toEqual([]);
    release();
    await store.ready;
    await store.flush();
    expect(store.clients.list().map((c) => c.name)).toEqual(["Early", "Old"]);
    expect((await reloaded(storage)).clients.list().map((c) => c.name)).toEqual(["Early", "Old"]);
  });

  it("writes a batch that failed again with the next one", async () => {
    const storage = new MemoryStorage();
    let failing = true;
    const flaky: KeyValueStorage = { get: (key) => storage.get(key), getAll: (prefix) => storage.getAll(prefix), write: async (batch) => !failing && storage.write(batch) };
    const store = new LocalStore({ storage: flaky });
    await store.ready;
    const client = store.clients.create({ name: "Written later" });
    await store.flush();
    expect((await reloaded(storage)).clients.get(client.id)).toBeNull();
    failing = false;
    store.projects.create({ name: "Unrelated" });
    await store.flush();
    expect((await reloaded(storage)).clients.get(client.id)?.name).toBe("Written later");
  });
});

describe("outbox", () => {
  it("merges updates into the pending create and cancels it on delete", async () => {
    const { store } = await loadedStore();
    const client = store.clients.create({ name: "Acme" });
    store.clients.update(client.id, { email: "x@y.z" });
    expect(store.sync.outbox()).toMatchObject([{ action: "create", data: { name: "Acme", email: "x@y.z" } }]);
    store.clients.remove(client.id);
    expect(store.pendingCount()).toBe(0);
  });

  it("keeps one update holding both changes for a synced record", async () => {
    const { store } = await loadedStore({ clients: [{ id: "syncedclient001", name: "Acme" }] });
    store.clients.update("syncedclient001", { email: "a@b.c" });
    store.clients.update("syncedclient001", { phone: "555" });
    expect(store.sync.outbox()).toMatchObject([{ seq: 1, action: "update", data: { email: "a@b.c", phone: "555" } }]);
    store.clients.remove("syncedclient001");
    expect(store.sync.outbox()).toMatchObject([{ seq: 2, action: "delete", data: {} }]);
  });

  it("continues numbering after the largest stored number", async () => {
    const { store } = await loadedStore({
      outbox: { seq: 3, ops: [{ seq: 7, collection: "clients", id: "a", action: "delete", data: {}, at: 0 }] },
    });
    store.clients.create({ name: "Next" });
    expect(store.sync.outbox().map((op) => op.seq)).toEqual([7, 8]);
  });
});

describe("loading", () => {
  it("gives older records the defaults of their missing fields and drops expand", async () => {
    const { store } = await loadedStore({
      projects: [{ id: "oldproject00001", name: "Old", status: "", expand: { client: {} }, created: "2024-01-01T00:00:00.000Z" }],
      time_entries: [{ id: "oldentry0000001", start: "2024-01-01T09:00:00.000Z", end: "", source: "web" }],
      tasks: [{ id: "oldtask00000001", title: "T", repeat: { unit: "fortnight" } }],
      profile: { layoutMode: "default", currency: "EUR" },
    });
    const project = store.projects.get("oldproject00001")!;
    expect(project).toMatchObject({ localPath: "", headings: [], tags: [], completedAt: null, canceled: false, status: "active", color: 1 });
    expect(project.created).toEqual(new Date("2024-01-01T00:00:00.000Z"));
    expect(project).not.toHaveProperty("expand");
    expect(store.timeEntries.get("oldentry0000001")).toMatchObject({ carriedSec: 0, hold: "", breakUntil: null, task: "", end: null });
    expect(store.tasks.get("oldtask00000001")).toMatchObject({ checklist: [], repeat: null, estimateMin: 0, when: "" });
    expect(store.profile.get()).toMatchObject({ layoutMode: "calendar", currency: "EUR", workspaceMode: "billing" });
  });

  it.each([
    [undefined, 1],
    [0, 1],
    [-3, 1],
    [5, 5],
    [12, 8],
  ])("reads colour %s as %i", async (color, expected) => {
    const { store } = await loadedStore({ projects: [{ id: "colorproject001", name: "P", color }] });
    expect(store.projects.get("colorproject001")!.color).toBe(expected);
  });

  it("treats unreadable values as empty", async () => {
    const storage = new MemoryStorage();
    storage.data.set(STORAGE_PREFIX + "clients", "{not json");
    storage.data.set(STORAGE_PREFIX + "outbox", "[]");
    const store = new LocalStore({ storage });
    await store.ready;
    expect(store.hasData()).toBe(false);
    expect(store.pendingCount()).toBe(0);
  });
});

describe("projects and clients", () => {
  it("deleting a project deletes its tasks and drops their pending operations", async () => {
    const { store } = await loadedStore({
      projects: [{ id: "projectsynced01", name: "P" }],
      tasks: [{ id: "tasksynced00001", title: "Synced", project: "projectsynced01" }],
    });
    const fresh = store.tasks.create({ title: "Fresh", project: "projectsynced01" });
    store.tasks.update("tasksynced00001", { notes: "edited" });
    const other = store.tasks.create({ title: "Elsewhere" });

    store.projects.remove("projectsynced01");

    expect(store.tasks.list().map((t) => t.id)).toEqual([other.id]);
    expect(store.sync.outbox().map((op) => [op.collection, op.id, op.action])).toEqual([
      ["tasks", other.id, "create"],
      ["projects", "projectsynced01", "delete"],
      ["tasks", "tasksynced00001", "delete"],
    ]);
    expect(store.sync.hasPending("tasks", fresh.id)).toBe(false);
  });

  it("applies defaults, clamps colour and validates dates on create", async () => {
    const { store } = await loadedStore();
    store.profile.update({ currency: "EUR" });
    const client = store.clients.create({ name: "C" });
    expect(client.currency).toBe("EUR");
    const project = store.projects.create({ name: "P", client: client.id, color: 40, tags: [" a ", "a", ""] });
    expect(project).toMatchObject({ color: 8, billable: true, status: "active", autoInvoiceDay: 1, tags: ["a"] });
    expect(project.expand?.client?.id).toBe(client.id);
    expect(() => store.projects.create({ name: "X", dueDate: "soon" })).toThrow("A due date is a day, YYYY-MM-DD.");
    expect(() => store.projects.create({ name: "X", client: "nope" })).toThrow("Client not found.");
    expect(() => store.clients.update("nope", {})).toThrow("Client not found.");
  });

  it("lists by name, leaving out archived and, when asked, unselectable projects", async () => {
    const { store } = await loadedStore();
    store.projects.create({ name: "beta" });
    store.projects.create({ name: "Alpha", status: "done" });
    store.projects.create({ name: "gamma", archived: true });
    expect(store.projects.list().map((p) => p.name)).toEqual(["Alpha", "beta"]);
    expect(store.projects.list({ selectableOnly: true }).map((p) => p.name)).toEqual(["beta"]);
    expect(store.projects.list({ includeArchived: true })).toHaveLength(3);
  });

  it("completes, cancels and restores a project with its open tasks", async () => {
    const { store } = await loadedStore();
    const project = store.projects.create({ name: "P" });
    const open = store.tasks.create({ title: "open", project: project.id });
    const kept = store.projects.complete(project.id);
    expect(kept).toMatchObject({ status: "done", canceled: false });
    expect(kept.completedAt).toEqual(new Date());
    expect(store.tasks.get(open.id)).toMatchObject({ done: true });

    const second = store.tasks.create({ title: "second", project: project.id });
    store.projects.cancel(project.id);
    expect(store.tasks.get(second.id)).toMatchObject({ canceled: true, done: false });

    expect(store.projects.restore(project.id)).toMatchObject({ status: "active", canceled: false, completedAt: null });
    expect(store.projects.update(project.id, { status: "done" }).completedAt).toEqual(new Date());
  });

  it("keeps headings numbered and completes a heading's tasks when archiving it", async () => {
    const { store } = await loadedStore();
    const project = store.projects.create({ name: "P" });
    const a = store.projects.addHeading(project.id, { title: "A" });
    const b = store.projects.addHeading(project.id, { title: "B" });
    const c = store.projects.addHeading(project.id, { title: "C" });
    expect([a.position, b.position, c.position]).toEqual([1, 2, 3]);
    store.projects.moveHeading(project.id, c.id, 1);
    expect(store.projects.get(project.id)!.headings.map((h) => [h.title, h.position])).toEqual([
      ["C", 1],
      ["A", 2],
      ["B", 3],
    ]);
    const task = store.tasks.create({ title: "under A", project: project.id, heading: a.id });
    store.projects.archiveHeading(project.id, a.id);
    expect(store.tasks.get(task.id)!.done).toBe(true);
    expect(store.projects.renameHeading(project.id, b.id, " Bee ").title).toBe("Bee");
    expect(() => store.projects.addHeading(project.id, { title: "  " })).toThrow("A heading needs a title.");
    expect(() => store.projects.renameHeading(project.id, "missing", "x")).toThrow("Heading not found.");
  });
});

describe("notifications and reset", () => {
  it("tells listeners once per touched collection, and 'all' on reset", async () => {
    const { store, storage } = await loadedStore();
    const heard: string[] = [];
    const stop = store.subscribe(({ collection }) => heard.push(collection));
    const project = store.projects.create({ name: "P" });
    store.tasks.create({ title: "t", project: project.id });
    store.projects.remove(project.id);
    await store.flush();
    await store.reset();
    stop();
    store.clients.create({ name: "unheard" });
    expect(heard).toEqual(["projects", "tasks", "projects", "tasks", "all"]);
    expect([...storage.data.keys()]).toEqual([]);
  });

  it("reset empties everything and restarts numbering", async () => {
    const { store } = await loadedStore({ clients: [{ id: "c00000000000001", name: "A" }], meta: { accountId: "u1", cursors: {} } });
    store.profile.update({ name: "Me" });
    await store.reset();
    expect(store.hasData()).toBe(false);
    expect(store.profile.get().name).toBe("");
    expect(store.sync.getMeta().accountId).toBe("");
    store.sync.setMeta(ACCOUNT_META);
    store.clients.create({ name: "B" });
    expect(store.sync.outbox()[0]!.seq).toBe(1);
  });
});
