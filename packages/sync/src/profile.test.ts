import { describe, expect, it } from "vitest";
import { useServer, writes } from "./test-support.ts";

const { openPage, signUp } = useServer();

const SET_UP = new Date("2025-02-01T10:00:00Z");

describe("reconciling the profile on the first sync", () => {
  it.each([
    {
      case: "a profile set up before the account goes up",
      local: { name: "Ada", currency: "EUR", workspaceMode: "personal" as const, onboardedAt: SET_UP },
      server: {},
      expected: { name: "Ada", currency: "EUR", workspaceMode: "personal", onboardedAt: "2025-02-01 10:00:00.000Z" },
      sent: ["PATCH users"],
    },
    {
      case: "an empty local name leaves the account's name alone",
      local: { name: "", taxId: "T-1", onboardedAt: SET_UP },
      server: { name: "Ada Server" },
      expected: { name: "Ada Server", taxId: "T-1", onboardedAt: "2025-02-01 10:00:00.000Z" },
      sent: ["PATCH users"],
    },
    {
      case: "an account already set up wins",
      local: { name: "Local", currency: "EUR", onboardedAt: SET_UP },
      server: { name: "Server", currency: "", workspaceMode: "personal", layoutMode: "default", onboardedAt: "2025-01-01T00:00:00Z" },
      expected: { name: "Server", currency: "", onboardedAt: "2025-01-01 00:00:00.000Z" },
      sent: [],
    },
  ])("$case", async ({ local, server, expected, sent }) => {
    const user = await signUp();
    await user.device.collection("users").update(user.id, server);
    const page = await openPage();
    page.store.profile.update(local);

    await page.signIn(user);

    expect(writes(page)).toEqual(sent);
    expect(await user.device.collection("users").getOne(user.id)).toMatchObject(expected);
    const profile = page.store.profile.get();
    expect(profile.name).toBe(expected.name);
    expect(page.store.sync.getMeta().profileSynced).toBe(true);
    expect(page.engine.getSnapshot().pendingOps).toBe(0);
    if (sent.length === 0) {
      // The server's record, read by the store's rules: empty texts keep the defaults.
      expect(profile).toMatchObject({ currency: "USD", workspaceMode: "personal", layoutMode: "calendar", onboardedAt: new Date("2025-01-01T00:00:00Z") });
    }
  });

  it("sends later profile edits as updates of the user's record", async () => {
    const user = await signUp();
    const page = await openPage();
    await page.signIn(user);

    page.store.profile.update({ businessName: "Ada Ltd", onboardedAt: SET_UP });
    await page.engine.settled();

    expect(await user.device.collection("users").getOne(user.id)).toMatchObject({ businessName: "Ada Ltd", onboardedAt: "2025-02-01 10:00:00.000Z" });
    expect(page.engine.getSnapshot().pendingOps).toBe(0);
  });
});
