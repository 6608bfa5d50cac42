import { describe, expect, it } from "vitest";
import { useServer } from "./test-support.ts";

const { openPage, signUp, server } = useServer();

const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

describe("one sync at a time", () => {
  it("folds the requests made during a sync into one more, full when any asked for a full one", async () => {
    const user = await signUp();
    const page = await openPage();
    await page.signIn(user);
    await server().fault({ path: "/api/collections/clients/records", method: "GET", delayMs: 1000, times: 1 });
    page.requests.length = 0;

    const first = page.engine.syncNow();
    await wait(100);
    await Promise.all([page.engine.syncNow(), page.engine.resume(), page.engine.syncNow(), first]);

    const taskLists = page.requests.filter((line) => line === "GET /api/collections/tasks/records");
    const userChecks = page.requests.filter((line) => line === `GET /api/collections/users/records/${user.id}`);
    // The first sync's pull, then one full sync: its user check, pull and prune.
    expect(taskLists).toHaveLength(3);
    expect(userChecks).toHaveLength(1);
    expect(page.engine.getSnapshot()).toMatchObject({ syncing: false, online: true });
  });

  it("keeps its requests when the page lists the same collection meanwhile", async () => {
    const user = await signUp();
    const page = await openPage();
    await page.signIn(user);
    await user.device.collection("clients").create({ name: "Listed twice", owner: user.id });
    await server().fault({ path: "/api/collections/clients/records", method: "GET", delayMs: 1000, times: 1 });

    const syncing = page.engine.syncNow();
    await wait(100);
    // The page's own list, with the client's default request key.
    const listed = await page.pb.collection("clients").getFullList();
    await syncing;

    expect(listed).toHaveLength(1);
    expect(page.engine.getSnapshot()).toMatchObject({ online: true, error: null });
    expect(page.store.clients.list().map((c) => c.name)).toEqual(["Listed twice"]);
  });
});
