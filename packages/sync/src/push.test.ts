import { describe, expect, it, vi } from "vitest";
import { useServer, writes } from "./test-support.ts";

const { openPage, signUp, server } = useServer();

describe("pushing the outbox", () => {
  it("starts a running entry made offline through the timer route and takes back the entries it stopped", async () => {
    const user = await signUp();
    const elsewhere = await user.device.send("/api/nimbic/timer/start", { method: "POST", body: { description: "on the phone", start: "2025-03-01T08:00:00Z" } });
    const page = await openPage();
    const { entry } = page.store.timeEntries.start({ description: "at the desk", start: new Date("2025-03-01T09:00:00Z") });
    // Neither realtime nor the pull may bring the stopped entry: only the timer route's answer can.
    await server().fault({ path: "/api/realtime", status: 503 });
    await server().fault({ path: "/api/collections/time_entries/records", method: "GET", status: 503, times: 1 });

    await page.signIn(user);

    expect(writes(page)).toEqual(["POST /api/nimbic/timer/start"]);
    expect(page.store.timeEntries.get(elsewhere.entry.id)).toMatchObject({ description: "on the phone", end: new Date("2025-03-01T09:00:00Z"), durationSec: 3600 });
    expect(page.store.timeEntries.running()?.id).toBe(entry.id);
    expect(page.engine.getSnapshot()).toMatchObject({ pendingOps: 0, connected: false });
    const onServer = await user.device.collection("time_entries").getOne(entry.id);
    expect(onServer).toMatchObject({ description: "at the desk", source: "desktop", start: "2025-03-01 09:00:00.000Z", end: "" });
  });

  it("turns a create refused because the record exists into an update", async () => {
    const user = await signUp();
    const page = await openPage();
    const mine = page.store.clients.create({ name: "Newer name" });
    await user.device.collection("clients").create({ id: mine.id, name: "Older name", owner: user.id });

    await page.signIn(user);

    expect(writes(page)).toEqual(["POST clients", "PATCH clients"]);
    expect(await user.device.collection("clients").getOne(mine.id)).toMatchObject({ name: "Newer name" });
    expect(page.engine.getSnapshot()).toMatchObject({ pendingOps: 0, error: null });
  });

  it("keeps an edit made while the create was on its way and sends it next", async () => {
    const user = await signUp();
    const page = await openPage();
    await page.signIn(user);
    await server().fault({ path: "/api/collections/clients/records", method: "POST", delayMs: 800, times: 1 });
    const sent = new Promise<void>((resolve) => {
      const send = page.pb.beforeSend!;
      page.pb.beforeSend = (url, options) => {
        if (options.method === "POST" && url.includes("/clients/")) setTimeout(resolve, 50);
        return send(url, options);
      };
    });

    const client = page.store.clients.create({ name: "Draft" });
    await sent;
    page.store.clients.update(client.id, { name: "Final" });
    await page.engine.settled();

    expect(writes(page)).toEqual(["POST clients", "PATCH clients"]);
    expect(await user.device.collection("clients").getOne(client.id)).toMatchObject({ name: "Final" });
    expect(page.engine.getSnapshot().pendingOps).toBe(0);
  });

  it("drops a refused update, keeps a refused create for the next full sync, and says so", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const user = await signUp();
    const page = await openPage();
    await page.signIn(user);
    const kept = page.store.clients.create({ name: "Kept" });
    await page.engine.settled();
    await server().fault({ path: `/api/collections/clients/records/${kept.id}`, method: "PATCH", status: 400, body: { status: 400, message: "Name is taken.", data: {} }, times: 1 });
    await server().fault({ path: "/api/collections/projects/records", method: "POST", status: 400, body: { status: 400, message: "Projects are closed.", data: {} }, times: 1 });

    page.store.clients.update(kept.id, { name: "Refused rename" });
    const project = page.store.projects.create({ name: "Later" });
    await page.engine.settled();

    expect(page.engine.getSnapshot()).toMatchObject({ pendingOps: 1, error: "Projects are closed." });
    expect(page.store.sync.hasPendingCreate("projects", project.id)).toBe(true);
    expect(errors.mock.calls.map(([line]) => String(line).split(":")[0])).toEqual([
      `[sync] update of clients/${kept.id} refused`,
      `[sync] create of projects/${project.id} refused`,
    ]);
    // The server's copy wins back the refused rename.
    expect(page.store.clients.get(kept.id)?.name).toBe("Kept");

    page.requests.length = 0;
    await page.engine.syncNow();
    expect(writes(page)).toEqual([]);
    await page.engine.resume();
    expect(writes(page)).toEqual(["POST projects"]);
    expect(page.engine.getSnapshot()).toMatchObject({ pendingOps: 0, error: null });
  });
});
