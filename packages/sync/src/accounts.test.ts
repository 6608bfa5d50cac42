import { describe, expect, it } from "vitest";
import { eventually } from "@wrenfield/server-conformance/sdk";
import { useServer, writes } from "./test-support.ts";

const { openPage, signUp, server } = useServer();

describe("entering an account", () => {
  it("uploads a store made without an account once, in push order, and takes the user's id", async () => {
    const page = await openPage();
    const { store } = page;
    const client = store.clients.create({ name: "Acme" });
    const project = store.projects.create({ name: "Site", client: client.id });
    const task = store.tasks.create({ title: "Draft", project: project.id });
    store.timeEntries.create({ project: project.id, task: task.id, start: new Date("2025-03-01T09:00:00Z"), end: new Date("2025-03-01T10:00:00Z") });
    const user = await signUp();

    await page.signIn(user);

    expect(writes(page)).toEqual(["POST clients", "POST projects", "POST tasks", "POST time_entries"]);
    expect(store.sync.getMeta()).toMatchObject({ accountId: user.id, profileSynced: true });
    expect(page.engine.getSnapshot()).toMatchObject({ mode: "account", online: true, connected: true, pendingOps: 0, syncing: false, error: null });
    const [entry] = await user.device.collection("time_entries").getFullList();
    expect(entry).toMatchObject({ owner: user.id, project: project.id, task: task.id, end: "2025-03-01 10:00:00.000Z", durationSec: 3600 });

    page.pb.authStore.clear();
    expect(page.engine.getSnapshot()).toMatchObject({ mode: "local", connected: false });
    page.requests.length = 0;
    await page.signIn(user);
    expect(writes(page)).toEqual([]);
    expect(store.clients.list().map((c) => c.name)).toEqual(["Acme"]);
  });

  it("never hands one account's records to another", async () => {
    const page = await openPage();
    const first = await signUp();
    const second = await signUp();
    await page.signIn(first);
    page.store.clients.create({ name: "First's client" });
    await page.engine.settled();
    // Signed out from the menu bar: the window's store keeps the first user's records.
    page.pb.authStore.clear();
    page.store.clients.create({ name: "Made while signed out" });

    await page.signIn(second);

    expect(await second.device.collection("clients").getFullList()).toEqual([]);
    expect(page.store.clients.list()).toEqual([]);
    expect(page.store.sync.getMeta().accountId).toBe(second.id);
    expect((await first.device.collection("clients").getFullList()).map((c) => c.name)).toEqual(["First's client"]);
  });

  it("stops a push between operations when the user changes", async () => {
    const page = await openPage();
    const first = await signUp();
    const second = await signUp();
    await page.signIn(first);
    await server().fault({ path: "/api/collections/clients/records", method: "POST", delayMs: 1000, times: 1 });

    for (const name of ["One", "Two", "Three"]) page.store.clients.create({ name });
    await eventually(() => page.requests.includes("POST /api/collections/clients/records"));
    page.pb.authStore.clear();
    await page.signIn(second);

    expect(writes(page).filter((line) => line === "POST clients")).toHaveLength(1);
    expect(await second.device.collection("clients").getFullList()).toEqual([]);
    expect(page.store.clients.list()).toEqual([]);
  });

  it("signs out a user deleted on the server at the next full sync", async () => {
    const page = await openPage();
    const user = await signUp();
    await page.signIn(user);
    await user.device.collection("users").delete(user.id);

    await page.engine.syncNow();
    expect(page.pb.authStore.isValid).toBe(true);
    await page.engine.resume();

    expect(page.pb.authStore.isValid).toBe(false);
    expect(page.engine.getSnapshot()).toMatchObject({ mode: "local", connected: false, syncing: false });
  });
});
