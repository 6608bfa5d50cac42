import { describe, expect, it, vi } from "vitest";
import { useServer } from "./test-support.ts";

const { openPage, signUp, server } = useServer();

describe("while the server cannot be reached", () => {
  it("goes offline, loses nothing and syncs once the server is back", async () => {
    const user = await signUp();
    const page = await openPage();
    await page.signIn(user);
    await server().refuse(1500);

    const client = page.store.clients.create({ name: "Written offline" });
    await page.engine.settled();
    expect(page.engine.getSnapshot()).toMatchObject({ online: false, pendingOps: 1, error: null });

    await vi.waitFor(
      async () => {
        await page.engine.syncNow();
        expect(page.engine.getSnapshot()).toMatchObject({ online: true, pendingOps: 0 });
      },
      { timeout: 15_000, interval: 250 },
    );
    expect(await user.device.collection("clients").getOne(client.id)).toMatchObject({ name: "Written offline" });
  });

  it("retries after 5, 15 and 60 seconds, then every 60, with the heartbeat in between", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval"] });
    const user = await signUp();
    const page = await openPage();
    await page.signIn(user);
    // Answers of 500 and above count as the network failing.
    await server().fault({ path: "/api/*", status: 503 });
    const attempts = () => page.requests.filter((line) => line === "POST /api/collections/clients/records").length;

    page.store.clients.create({ name: "Waiting" });
    await page.engine.settled();
    expect(attempts()).toBe(1);
    expect(page.engine.getSnapshot().online).toBe(false);

    // [seconds to wait, attempts by then]: retries at 5, 20, 80 and 140 s; the heartbeat at 120 s.
    const timeline: Array<[number, number]> = [
      [4.999, 1],
      [0.001, 2],
      [14.999, 2],
      [0.001, 3],
      [59.999, 3],
      [0.001, 4],
      [39.999, 4],
      [0.001, 5],
      [19.999, 5],
      [0.001, 6],
    ];
    for (const [seconds, expected] of timeline) {
      await vi.advanceTimersByTimeAsync(seconds * 1000);
      await page.engine.settled();
      expect(attempts()).toBe(expected);
    }
    expect(page.engine.getSnapshot()).toMatchObject({ online: false, pendingOps: 1 });

    await server().clearFaults();
    await vi.advanceTimersByTimeAsync(60_000);
    await page.engine.settled();
    expect(page.engine.getSnapshot()).toMatchObject({ online: true, pendingOps: 0 });
    expect((await user.device.collection("clients").getFullList()).map((c) => c.name)).toEqual(["Waiting"]);
  });
});
