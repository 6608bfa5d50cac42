import { describe, expect, it } from "vitest";
import { useServer, writes } from "./test-support.ts";

const { openPage, signUp, server } = useServer();

describe("pulling and pruning", () => {
  it("never lets a pulled copy overwrite a change made while the pull was under way", async () => {
    const user = await signUp();
    const page = await openPage();
    const shared = await user.device.collection("clients").create({ name: "Before", owner: user.id });
    await page.signIn(user);
    expect(page.store.clients.get(shared.id)?.name).toBe("Before");
    await user.device.collection("clients").update(shared.id, { name: "From the phone" });
    await server().fault({ path: "/api/collections/clients/records", method: "GET", delayMs: 1000, times: 1 });
    const seen: string[] = [];
    page.store.subscribe(() => seen.push(page.store.clients.get(shared.id)?.name ?? ""));

    const pulling = page.engine.syncNow();
    await new Promise((resolve) => setTimeout(resolve, 150));
    page.store.clients.update(shared.id, { name: "From the desk" });
    await pulling;
    await page.engine.settled();

    expect(seen.slice(seen.indexOf("From the desk"))).not.toContain("From the phone");
    expect(page.store.clients.get(shared.id)?.name).toBe("From the desk");
    expect(await user.device.collection("clients").getOne(shared.id)).toMatchObject({ name: "From the desk" });
  });

  it("prunes records deleted on another device at the next full sync, keeping queued creates", async () => {
    const user = await signUp();
    const page = await openPage();
    // Without realtime only the prune can notice the deletion.
    await server().fault({ path: "/api/realtime", status: 503 });
    const gone = await user.device.collection("clients").create({ name: "Gone", owner: user.id });
    await user.device.collection("clients").create({ name: "Stays", owner: user.id });
    await page.signIn(user);
    await server().fault({ path: "/api/collections/clients/records", method: "POST", status: 400, times: 2 });
    const unsent = page.store.clients.create({ name: "Not yet sent" });
    await page.engine.settled();
    await user.device.collection("clients").delete(gone.id);

    await page.engine.syncNow();
    expect(page.store.clients.get(gone.id)).not.toBeNull();
    await page.engine.resume();

    expect(page.store.clients.list().map((c) => c.name)).toEqual(["Not yet sent", "Stays"]);
    expect(page.store.sync.hasPendingCreate("clients", unsent.id)).toBe(true);
    expect(writes(page).filter((line) => line === "POST clients")).toHaveLength(2);
  });
});
