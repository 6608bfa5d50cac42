// What the store keeps: its pages, the older version's seven values beside them, and the upgrade
// from a store that version wrote. test-support/v1-stores.json holds two such stores exactly as
// the store wrote them before it kept pages (commit 47bdf44): one without an account, whose
// outbox holds every record, and one synced with an account, with edits waiting.
import { readFileSync } from "node:fs";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryStorage, type KeyValueStorage } from "./kv-storage.ts";
import { COPY_WITH_EVERY_WRITE, STORAGE_PREFIX } from "./store-core.ts";
import { LocalStore } from "./store.ts";
import { PAGES_PREFIX, pageKey, STATE_KEY } from "./stored-format.ts";
import { ACCOUNT_META, reloaded, stored, useClockAt } from "./test-helpers.ts";

const FIXTURE = JSON.parse(readFileSync(new URL("../test-support/v1-stores.json", import.meta.url), "utf8")) as Record<
  "local" | "account",
  Record<string, string>
>;

function olderVersionsStore(name: "local" | "account"): MemoryStorage {
  const storage = new MemoryStorage();
  for (const [key, text] of Object.entries(FIXTURE[name])) storage.data.set(key, text);
  return storage;
}

/** Everything a store holds, as plain JSON, to compare two loads. */
function contents(store: LocalStore) {
  return JSON.parse(
    JSON.stringify({
      clients: store.clients.list({ includeArchived: true }),
      projects: store.projects.list({ includeArchived: true }),
      entries: store.timeEntries.list(),
      tasks: store.tasks.list({ includeDone: true, includeCanceled: true }),
      profile: store.profile.get(),
      meta: store.sync.getMeta(),
      outbox: store.sync.outbox(),
    }),
  );
}

/** What the older version sees: only its seven values. */
function withoutPages(storage: MemoryStorage): MemoryStorage {
  const older = new MemoryStorage();
  for (const [key, text] of storage.data) if (!key.startsWith(PAGES_PREFIX)) older.data.set(key, text);
  return older;
}

beforeEach(() => useClockAt(new Date("2025-03-10T09:05:00.000Z")));
afterEach(() => vi.useRealTimers());

describe("upgrading a store of the older version", () => {
  it("loads a synced store unchanged, keeping its waiting edits", async () => {
    const storage = olderVersionsStore("account");
    const store = await reloaded(storage, "desktop");
    expect(store.sync.getMeta()).toEqual({
      accountId: "user00000000001",
      cursors: { projects: "2025-03-09 10:00:00.000Z", time_entries: "2025-03-10 08:00:00.000Z" },
      profileSynced: true,
    });
    expect(store.profile.get()).toMatchObject({ name: "Bea", timezone: "Europe/Berlin", taxId: "DE123", layoutMode: "session" });
    expect(store.timeEntries.running()).toMatchObject({ description: "Local session", project: "srvproject00001", source: "desktop" });
    expect(store.timeEntries.get("srventry0000001")).toMatchObject({ description: "Synced, then edited", owner: "user00000000001" });
    expect(store.timeEntries.get("srventry0000002")).toBeNull();
    expect(store.sync.outbox().map((op) => [op.seq, op.collection, op.id, op.action])).toEqual([
      [1, "time_entries", "srventry0000001", "update"],
      [2, "time_entries", "srventry0000002", "delete"],
      [3, "time_entries", store.timeEntries.running()!.id, "create"],
      [4, "users", "me", "update"],
    ]);
  });

  it("loads a store without an account with every record, keeping only the profile's operation", async () => {
    const storage = olderVersionsStore("local");
    const store = await reloaded(storage, "desktop");
    expect(store.clients.list().map((c) => c.name)).toEqual(["Acme"]);
    expect(store.projects.list({ includeArchived: true }).map((p) => [p.name, p.localPath, p.headings.length])).toEqual([
      ["Archive", "", 0],
      ["Site", "/home/ada/site", 1],
    ]);
    const task = store.tasks.list({ includeDone: true }).find((t) => t.title === "Write copy")!;
    expect(task).toMatchObject({ dueDate: "2025-03-12", when: "2025-03-11", estimateMin: 45, attachments: ["notes.pdf"], tags: ["writing"] });
    expect(task.checklist.map((item) => [item.title, item.done])).toEqual([["Outline", true], ["Draft", false]]);
    // Resumed after a pause: the running entry carries the first part's 25 minutes.
    expect(store.timeEntries.running()).toMatchObject({ description: "Design", carriedSec: 1500 });
    expect(store.timeEntries.get("ccblock00000001")).toMatchObject({ source: "claude_code", clientRef: "cc:ccblock00000001" });
    expect(store.profile.get()).toMatchObject({ name: "Ada", currency: "EUR", onboardedAt: new Date("2025-03-10T09:00:00.000Z") });
    expect(store.sync.outbox().map((op) => [op.collection, op.action])).toEqual([["users", "update"]]);
  });

  it("writes its pages at once, loads them next time, and keeps the seven values readable", async () => {
    for (const name of ["local", "account"] as const) {
      const storage = olderVersionsStore(name);
      const upgraded = await reloaded(storage, "desktop");
      await upgraded.settled();
      const before = contents(upgraded);
      // The next load reads the pages alone: spoil the older version's collections to be sure.
      const fromPages = new MemoryStorage();
      for (const [key, text] of storage.data) fromPages.data.set(key, key === STORAGE_PREFIX + "time_entries" ? "spoilt" : text);
      expect(contents(await reloaded(fromPages, "desktop"))).toEqual(before);
      // The older version, going back, finds the same store.
      expect(contents(await reloaded(withoutPages(storage), "desktop"))).toEqual(before);
      expect(stored(storage, "outbox")).toMatchObject({ seq: expect.any(Number), ops: expect.any(Array) });
    }
  });

  it("an upgrade cut short before its last batch loads from the older version's values again", async () => {
    const storage = olderVersionsStore("account");
    const before = contents(await reloaded(withoutPages(storage), "desktop"));
    const cut: KeyValueStorage = {
      get: (key) => storage.get(key),
      getAll: (prefix) => storage.getAll(prefix),
      // The page goes before the state is written.
      write: async (batch) => !batch.put.some(([key]) => key === STATE_KEY) && storage.write(batch),
    };
    await (await reloaded(cut, "desktop")).settled();
    expect([...storage.data.keys()].some((key) => key.startsWith(PAGES_PREFIX + "time_entries."))).toBe(true);
    expect(storage.data.has(STATE_KEY)).toBe(false);
    expect(contents(await reloaded(storage, "desktop"))).toEqual(before);
  });

  it("when the older version wrote after it, loads what that version wrote", async () => {
    const storage = olderVersionsStore("account");
    const store = await reloaded(storage, "desktop");
    store.timeEntries.stop();
    await store.flush();
    // The older version drops the members it does not know as it rewrites its values.
    const entries = (stored(storage, "time_entries") as Array<Record<string, unknown>>).filter((entry) => entry.id !== "srventry0000001");
    storage.data.set(STORAGE_PREFIX + "time_entries", JSON.stringify(entries));
    const { stamp, ...outbox } = stored(storage, "outbox") as Record<string, unknown>;
    expect(stamp).toEqual(expect.any(String));
    storage.data.set(STORAGE_PREFIX + "outbox", JSON.stringify(outbox));

    const next = await reloaded(storage, "desktop");
    expect(next.timeEntries.get("srventry0000001")).toBeNull();
    expect(next.timeEntries.running()).toBeNull();
    await next.settled();
    expect((await reloaded(storage, "desktop")).timeEntries.count()).toBe(next.timeEntries.count());
  });

  it("after a reset by the older version, loads an empty store", async () => {
    const storage = olderVersionsStore("local");
    await (await reloaded(storage)).flush();
    for (const key of [...storage.data.keys()]) if (key.startsWith(STORAGE_PREFIX)) storage.data.delete(key);
    const store = await reloaded(storage);
    expect(store.hasData()).toBe(false);
    store.clients.create({ name: "Fresh" });
    await store.flush();
    expect(contents(await reloaded(storage)).clients.map((c: { name: string }) => c.name)).toEqual(["Fresh"]);
  });
});

describe("pages and the copy", () => {
  it("an edit rewrites its own page, the state and, for a small store, the copy", async () => {
    const storage = new MemoryStorage();
    const store = await reloaded(storage);
    store.sync.setMeta(ACCOUNT_META);
    for (let i = 0; i < 1200; i++) store.clients.create({ name: `Client ${i}` });
    await store.flush();
    storage.writes.length = 0;
    const last = store.clients.list().find((client) => client.name === "Client 1100")!;
    store.clients.update(last.id, { notes: "edited" });
    await vi.advanceTimersByTimeAsync(150);
    const keys = storage.writtenKeys();
    expect(keys.filter((key) => key.startsWith(PAGES_PREFIX + "clients."))).toEqual([pageKey("clients", 2)]);
    expect(keys).toContain(STORAGE_PREFIX + "clients");
    expect((await reloaded(withoutPages(storage))).clients.get(last.id)?.notes).toBe("edited");
  });

  it("the copy of a large collection waits for flush, even across a reload", async () => {
    const storage = new MemoryStorage();
    const store = await reloaded(storage);
    for (let i = 0; i <= COPY_WITH_EVERY_WRITE; i++) store.clients.create({ name: `Client ${i}` });
    await store.flush();
    const client = store.clients.create({ name: "After the copy" });
    await vi.advanceTimersByTimeAsync(150);
    expect((await reloaded(withoutPages(storage))).clients.get(client.id)).toBeNull();

    const next = await reloaded(storage);
    expect(next.clients.get(client.id)?.name).toBe("After the copy");
    await next.flush();
    expect((await reloaded(withoutPages(storage))).clients.get(client.id)?.name).toBe("After the copy");
  });

  it("without an account, edits queue nothing but the profile's, and the first account takes every record", async () => {
    const storage = new MemoryStorage();
    const store = await reloaded(storage);
    const client = store.clients.create({ name: "Acme" });
    store.clients.update(client.id, { email: "a@acme.test" });
    store.timeEntries.start({ description: "Work" });
    store.profile.update({ name: "Me" });
    expect(store.sync.outbox().map((op) => op.collection)).toEqual(["users"]);
    store.sync.queueAll();
    store.sync.setMeta(ACCOUNT_META);
    expect(store.sync.outbox().map((op) => [op.collection, op.action])).toEqual([
      ["users", "update"],
      ["clients", "create"],
      ["time_entries", "create"],
    ]);
    store.clients.update(client.id, { phone: "1" });
    expect(store.pendingCount()).toBe(3);
  });

  it("a page that cannot be read is left as stored and never written over", async () => {
    const storage = new MemoryStorage();
    const store = await reloaded(storage);
    for (let i = 0; i < 600; i++) store.clients.create({ name: `Client ${i}` });
    await store.flush();
    storage.data.set(pageKey("clients", 1), "{spoilt");
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const next = await reloaded(storage);
    expect(next.clients.list()).toHaveLength(500);
    expect(errors).toHaveBeenCalledWith(expect.stringContaining("page 1 of clients"));
    next.clients.create({ name: "New" });
    await next.flush();
    expect(storage.data.get(pageKey("clients", 1))).toBe("{spoilt");
    expect(storage.data.has(pageKey("clients", 2))).toBe(true);
  });
});
