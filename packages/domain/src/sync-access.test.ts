import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { loadedStore, reloaded, useClockAt } from "./test-helpers.ts";

beforeEach(() => useClockAt(new Date(2025, 2, 10, 9, 0)));
afterEach(() => vi.useRealTimers());

describe("what the sync engine uses", () => {
  it("queueAll uploads every record once and keeps only the profile's operations", async () => {
    const { store } = await loadedStore({
      clients: [{ id: "client000000001" }],
      projects: [{ id: "project00000001" }],
      tasks: [{ id: "task00000000001", title: "t" }],
      time_entries: [{ id: "entry0000000001", start: "2025-03-01T10:00:00Z", end: "2025-03-01T11:00:00Z" }],
      outbox: {
        seq: 5,
        ops: [
          { seq: 3, collection: "users", id: "me", action: "update", data: { name: "A" }, at: 1 },
          { seq: 4, collection: "clients", id: "client000000001", action: "update", data: { name: "B" }, at: 1 },
        ],
      },
    });
    store.sync.queueAll();
    const ops = store.sync.outbox();
    expect(ops.map((op) => [op.collection, op.action])).toEqual([
      ["users", "update"],
      ["clients", "create"],
      ["projects", "create"],
      ["time_entries", "create"],
      ["tasks", "create"],
    ]);
    expect(ops[3]!.data).toMatchObject({ start: "2025-03-01T10:00:00.000Z", end: "2025-03-01T11:00:00.000Z", durationSec: 0 });
  });

  it("an edit during the request keeps the operation, a create becoming an update", async () => {
    const { store } = await loadedStore();
    const client = store.clients.create({ name: "A" });
    const [sent] = store.sync.outbox();
    store.clients.update(client.id, { name: "B" });
    store.sync.acknowledge(sent!);
    expect(store.sync.outbox()).toMatchObject([{ action: "update", data: { name: "B" } }]);
    store.sync.acknowledge(store.sync.outbox()[0]!);
    expect(store.pendingCount()).toBe(0);
  });

  it("a record deleted while its create was on the way is deleted on the server too", async () => {
    const { store } = await loadedStore();
    const client = store.clients.create({ name: "A" });
    const [sent] = store.sync.outbox();
    store.clients.remove(client.id);
    store.sync.acknowledge(sent!);
    expect(store.sync.outbox()).toMatchObject([{ collection: "clients", id: client.id, action: "delete" }]);
  });

  it("applies server records by the field rules, without queueing, and prunes the rest", async () => {
    const { store, storage } = await loadedStore({ tasks: [{ id: "gone00000000001", title: "gone" }] });
    const mine = store.tasks.create({ title: "local" });
    store.sync.applyServerRecord("time_entries", {
      id: "server000000001",
      start: "2025-03-10 08:00:00.000Z",
      end: "",
      hold: "nap",
      expand: { project: {} },
      collectionName: "time_entries",
    });
    const entry = store.timeEntries.running()!;
    expect(entry).toMatchObject({ id: "server000000001", source: "mobile", hold: "", end: null });
    expect(entry.start.toISOString()).toBe("2025-03-10T08:00:00.000Z");
    expect(store.sync.removeMissing("tasks", [])).toEqual(["gone00000000001"]);
    expect(store.sync.ids("tasks")).toEqual([mine.id]);
    expect(store.pendingCount()).toBe(1);
    store.sync.setMeta({ accountId: "user1", cursors: { tasks: "2025-03-10 08:00:00.000Z" }, profileSynced: true });
    store.profile.update({ currency: "EUR", taxId: "local" });
    store.sync.applyServerProfile({ name: "Server", timezone: "", currency: "", workspaceMode: "personal", layoutMode: "default" });
    expect(store.profile.get()).toMatchObject({ currency: "USD", taxId: "" });
    await store.flush();
    const next = await reloaded(storage);
    expect(next.sync.getMeta()).toEqual({ accountId: "user1", cursors: { tasks: "2025-03-10 08:00:00.000Z" }, profileSynced: true });
    expect(next.profile.get()).toMatchObject({ name: "Server", workspaceMode: "personal", layoutMode: "calendar" });
    expect(store.profile.get().timezone).not.toBe("");
  });

  it("queues profile changes for the user's record", async () => {
    const { store } = await loadedStore();
    store.profile.update({ businessName: "Me Ltd", onboardedAt: new Date() });
    store.profile.update({ taxId: "X1" });
    expect(store.sync.outbox()).toMatchObject([
      { collection: "users", id: "me", action: "update", data: { businessName: "Me Ltd", taxId: "X1", onboardedAt: new Date().toISOString() } },
    ]);
    store.sync.discardCollection("users");
    expect(store.pendingCount()).toBe(0);
  });
});
