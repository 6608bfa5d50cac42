import { describe, expect, it } from "vitest";

import { useDevServer } from "./devserver.ts";
import { client, failure, signedInUser } from "./sdk.ts";

const server = useDevServer();
const shortLived = useDevServer({ tokenTtlSec: 1 });

describe("sign-up and sign-in", () => {
  it("signs up through record create and signs in with the password", async () => {
    const pb = client(server.url);
    const created = await pb
      .collection("users")
      .create({ email: "ada@example.test", password: "analytical", passwordConfirm: "analytical" });
    expect(created).toMatchObject({ email: "ada@example.test", collectionName: "users", verified: false });
    expect(created).not.toHaveProperty("password");
    expect(created).not.toHaveProperty("passwordHash");

    const auth = await pb.collection("users").authWithPassword("ada@example.test", "analytical");
    expect(auth.token.split(".")).toHaveLength(3);
    expect(auth.record).toMatchObject({ id: created.id, email: "ada@example.test" });
    expect(pb.authStore.isValid).toBe(true);
    expect(pb.authStore.record?.id).toBe(created.id);
  });

  it("lists password sign-in as the one auth method", async () => {
    const methods = await client(server.url).collection("users").listAuthMethods();
    expect(methods.password).toEqual({ enabled: true, identityFields: ["email"] });
    expect(methods.oauth2.enabled).toBe(false);
  });

  it("refuses a wrong password with a 400 in the server's error shape", async () => {
    const { email } = await signedInUser(server.url, "right password");
    const error = await failure(client(server.url).collection("users").authWithPassword(email, "wrong password"));
    expect(error.status).toBe(400);
    expect(error.response).toEqual({ status: 400, message: expect.any(String), data: {} });

    const unknown = await failure(client(server.url).collection("users").authWithPassword("nobody@example.test", "whatever1"));
    expect(unknown.status).toBe(400);
  });

  it.each([
    ["a taken e-mail", { email: "taken@example.test", password: "12345678", passwordConfirm: "12345678" }, "email"],
    ["a malformed e-mail", { email: "not-an-email", password: "12345678", passwordConfirm: "12345678" }, "email"],
    ["a short password", { email: "short@example.test", password: "1234567", passwordConfirm: "1234567" }, "password"],
    ["a mismatched confirmation", { email: "mm@example.test", password: "12345678", passwordConfirm: "12345679" }, "passwordConfirm"],
  ])("refuses sign-up with %s, naming the field", async (_, body, field) => {
    const pb = client(server.url);
    await pb
      .collection("users")
      .create({ email: "taken@example.test", password: "12345678", passwordConfirm: "12345678" })
      .catch(() => undefined);
    const error = await failure(pb.collection("users").create(body));
    expect(error.status).toBe(400);
    expect(error.response.data).toHaveProperty(field);
  });
});

describe("token refresh", () => {
  it("refreshes a good token", async () => {
    const { pb, email } = await signedInUser(server.url);
    const refreshed = await pb.collection("users").authRefresh();
    expect(refreshed.record.email).toBe(email);
    expect(pb.authStore.isValid).toBe(true);
  });

  it("answers 401 for a missing or forged token", async () => {
    const { pb } = await signedInUser(server.url);
    const [head, payload] = pb.authStore.token.split(".");
    const forged = `${head}.${payload}.${"A".repeat(43)}`;
    pb.authStore.save(forged, pb.authStore.record);
    expect((await failure(pb.collection("users").authRefresh())).status).toBe(401);

    const stranger = client(server.url);
    expect((await failure(stranger.collection("users").authRefresh())).status).toBe(401);
  });

  it("answers 401 for a token signed by another server's secret", async () => {
    const other = await signedInUser(shortLived.url);
    const pb = client(server.url);
    pb.authStore.save(other.pb.authStore.token, other.pb.authStore.record);
    expect((await failure(pb.collection("users").authRefresh())).status).toBe(401);
  });

  it("answers 401 once the token has expired, and the client sees it as invalid", async () => {
    const { pb } = await signedInUser(shortLived.url);
    const payload = JSON.parse(Buffer.from(pb.authStore.token.split(".")[1] ?? "", "base64url").toString());
    expect(payload.exp).toBeGreaterThan(Date.now() / 1000);
    await new Promise((r) => setTimeout(r, (payload.exp + 0.2) * 1000 - Date.now()));
    expect(pb.authStore.isValid).toBe(false);
    expect((await failure(pb.collection("users").authRefresh())).status).toBe(401);
  });
});

describe("the user's own record", () => {
  it("reads and writes the profile fields", async () => {
    const { pb, id, email } = await signedInUser(server.url);
    const profile = {
      name: "Grace",
      timezone: "Europe/Paris",
      currency: "EUR",
      defaultRate: 85.5,
      businessName: "Hopper Ltd",
      businessAddress: "1 Compiler Way",
      taxId: "FR123",
      workspaceMode: "personal",
      layoutMode: "session",
      onboardedAt: "2024-05-01T09:30:00.123Z",
    };
    const updated = await pb.collection("users").update(id, profile);
    expect(updated).toMatchObject({ ...profile, onboardedAt: "2024-05-01 09:30:00.123Z", email });
    const read = await pb.collection("users").getOne(id);
    expect(read).toMatchObject({ ...profile, onboardedAt: "2024-05-01 09:30:00.123Z", email });
  });

  it("keeps other users' records out of reach", async () => {
    const a = await signedInUser(server.url);
    const b = await signedInUser(server.url);
    expect((await failure(b.pb.collection("users").getOne(a.id))).status).toBe(404);
    expect((await failure(b.pb.collection("users").update(a.id, { name: "x" }))).status).toBe(404);
    const users = await b.pb.collection("users").getFullList();
    expect(users.map((u) => u.id)).toEqual([b.id]);
  });

  it("deletes the user with its records, after which its token is refused", async () => {
    const { pb, id, email } = await signedInUser(server.url, "short lived");
    await pb.collection("projects").create({ name: "Leaves with the user" });
    await pb.collection("users").delete(id);
    expect((await failure(pb.collection("users").authRefresh())).status).toBe(401);
    expect((await failure(pb.collection("users").getOne(id))).status).toBe(404);

    const again = client(server.url);
    await again.collection("users").create({ email, password: "short lived", passwordConfirm: "short lived" });
    await again.collection("users").authWithPassword(email, "short lived");
    expect(await again.collection("projects").getFullList()).toEqual([]);
  });
});
