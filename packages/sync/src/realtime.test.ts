import { eventually } from "@wrenfield/server-conformance/sdk";
import { describe, expect, it } from "vitest";
import { useServer } from "./test-support.ts";

const { openPage, signUp, server } = useServer();

describe("realtime events", () => {
  it("applies other devices' creates, updates and deletes", async () => {
    const user = await signUp();
    const page = await openPage();
    await page.signIn(user);
    const clients = user.device.collection("clients");

    const made = await clients.create({ name: "Made", owner: user.id });
    await eventually(() => page.store.clients.get(made.id)?.name === "Made");
    await clients.update(made.id, { name: "Renamed" });
    await eventually(() => page.store.clients.get(made.id)?.name === "Renamed");
    await clients.delete(made.id);
    await eventually(() => page.store.clients.get(made.id) === null);
    expect(page.store.pendingCount()).toBe(0);
  });

  it("ignores an event for a record whose own change is still on its way", async () => {
    const user = await signUp();
    const page = await openPage();
    const mine = await user.device.collection("clients").create({ name: "Mine", owner: user.id });
    const marker = await user.device.collection("clients").create({ name: "Marker", owner: user.id });
    await page.signIn(user);
    await server().fault({ path: `/api/collections/clients/records/${mine.id}`, method: "PATCH", delayMs: 2000, times: 1 });

    page.store.clients.update(mine.id, { name: "Desk" });
    await eventually(() => page.requests.includes(`PATCH /api/collections/clients/records/${mine.id}`));
    await new Promise((resolve) => setTimeout(resolve, 100));
    await user.device.collection("clients").update(mine.id, { name: "Phone" });
    await user.device.collection("clients").update(marker.id, { name: "Marker seen" });
    await eventually(() => page.store.clients.get(marker.id)?.name === "Marker seen");

    expect(page.store.clients.get(mine.id)?.name).toBe("Desk");
    await page.engine.settled();
    expect(await user.device.collection("clients").getOne(mine.id)).toMatchObject({ name: "Desk" });
  });

  it("pulls what changed while the stream was down as soon as it is back", async () => {
    const user = await signUp();
    const page = await openPage();
    const missed = await user.device.collection("clients").create({ name: "Missed", owner: user.id });
    await page.signIn(user);

    await server().closeStreams();
    await user.device.collection("clients").update(missed.id, { name: "Changed in the gap" });
    await eventually(() => page.store.clients.get(missed.id)?.name === "Changed in the gap");
    await page.engine.settled();
    expect(page.engine.getSnapshot()).toMatchObject({ connected: true, error: null });
  });

  it("still pulls a change the stream missed after later events arrived", async () => {
    const user = await signUp();
    const page = await openPage();
    const missed = await user.device.collection("clients").create({ name: "Missed", owner: user.id });
    const later = await user.device.collection("clients").create({ name: "Later", owner: user.id });
    await page.signIn(user);
    const pullClients = "GET /api/collections/clients/records";
    const pulls = page.requests.filter((request) => request === pullClients).length;

    // The pull that follows the reconnect fails, so only a later pull can bring the gap's change.
    await server().fault({ path: "/api/collections/clients/records", method: "GET", status: 503, times: 1 });
    await server().closeStreams();
    await user.device.collection("clients").update(missed.id, { name: "Changed in the gap" });
    await eventually(() => page.requests.filter((request) => request === pullClients).length > pulls);
    await user.device.collection("clients").update(later.id, { name: "Changed after" });
    await eventually(() => page.store.clients.get(later.id)?.name === "Changed after");

    await page.engine.syncNow();
    expect(page.store.clients.get(missed.id)?.name).toBe("Changed in the gap");
  });
});
