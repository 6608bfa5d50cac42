import { describe, expect, it } from "vitest";
import { useServer } from "./test-support.ts";

const { openPage, signUp, server } = useServer();

describe("signing out", () => {
  it("pushes the changes still waiting, then empties the store and clears the session", async () => {
    const user = await signUp();
    const page = await openPage();
    await page.signIn(user);
    const client = page.store.clients.create({ name: "Before" });
    await page.engine.settled();
    // The edit's own push fails once, so it is still waiting when the person signs out.
    await server().fault({ path: `/api/collections/clients/records/${client.id}`, method: "PATCH", status: 503, times: 1 });
    page.store.clients.update(client.id, { name: "Edited just before signing out" });
    await page.engine.settled();
    expect(page.store.pendingCount()).toBe(1);

    expect(await page.engine.signOut()).toEqual({ email: user.email, parked: 0 });

    expect(await user.device.collection("clients").getOne(client.id)).toMatchObject({ name: "Edited just before signing out" });
    expect(page.pb.authStore.token).toBe("");
    expect(page.engine.getSnapshot().mode).toBe("local");
    expect([page.store.hasData(), page.store.pendingCount(), page.store.sync.getMeta().accountId]).toEqual([false, 0, ""]);
  });

  it("keeps what the server cannot take for that account, and sends it at its next sign-in only", async () => {
    const first = await signUp();
    const second = await signUp();
    const page = await openPage();
    await page.signIn(first);
    const client = page.store.clients.create({ name: "Synced" });
    await page.engine.settled();
    await server().fault({ path: "/api/collections/*", status: 503 });
    page.store.clients.update(client.id, { name: "Edited offline" });
    const made = page.store.projects.create({ name: "Made offline", client: client.id });

    expect(await page.engine.signOut(2000)).toEqual({ email: first.email, parked: 2 });
    expect(page.store.hasData()).toBe(false);
    await server().clearFaults();

    // Another account signs in on this page: none of the first account's changes go to it.
    await page.signIn(second);
    expect(await second.device.collection("projects").getFullList()).toEqual([]);
    expect(page.store.projects.list()).toEqual([]);
    await page.engine.signOut();

    await page.signIn(first);
    expect(await first.device.collection("clients").getOne(client.id)).toMatchObject({ name: "Edited offline" });
    expect(await first.device.collection("projects").getOne(made.id)).toMatchObject({ name: "Made offline", client: client.id });
    expect(page.store.projects.list().map((project) => project.name)).toEqual(["Made offline"]);
    expect(page.store.pendingCount()).toBe(0);

    // Sent once: a later sign-in finds nothing parked.
    await page.engine.signOut();
    page.requests.length = 0;
    await page.signIn(first);
    expect(page.requests.filter((line) => line.startsWith("PATCH") || line.startsWith("POST /api/collections/projects"))).toEqual([]);
  });

  it("a store signed out behind the engine's back still keeps the account's unsent changes", async () => {
    const first = await signUp();
    const second = await signUp();
    const page = await openPage();
    await page.signIn(first);
    await server().fault({ path: "/api/collections/*", status: 503 });
    page.store.clients.create({ name: "Unsent" });
    await page.engine.settled();
    page.pb.authStore.clear();
    await server().clearFaults();

    await page.signIn(second);
    expect(await second.device.collection("clients").getFullList()).toEqual([]);
    await page.engine.signOut();
    await page.signIn(first);
    expect((await first.device.collection("clients").getFullList()).map((c) => c.name)).toEqual(["Unsent"]);
  });
});
