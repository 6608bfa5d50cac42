// What one request, or a flood of them, may do to the server: be refused, and never stop it
// serving everyone else.
import { readFile, stat } from "node:fs/promises";
import { request, type IncomingMessage } from "node:http";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { startDevServer, type DevServer } from "./devserver.ts";
import { failure, signedInUser } from "./sdk.ts";

let server: DevServer;

beforeAll(async () => {
  server = await startDevServer();
});
afterAll(async () => {
  await server?.stop();
});

interface Answer {
  status: number;
  headers: IncomingMessage["headers"];
  body: string;
}

/** One request from a chosen loopback address (every 127.x.y.z reaches the server). */
function send(
  route: string,
  options: { method?: string; body?: string | Buffer; headers?: Record<string, string>; from?: string } = {},
): Promise<Answer> {
  return new Promise((resolve, reject) => {
    const req = request(
      server.url + route,
      { method: options.method ?? "GET", headers: options.headers, localAddress: options.from ?? "127.0.0.1" },
      (res) => {
        let body = "";
        res.setEncoding("utf8");
        res.on("data", (chunk: string) => (body += chunk));
        res.on("end", () => resolve({ status: res.statusCode!, headers: res.headers, body }));
      },
    );
    req.on("error", reject);
    req.end(options.body);
  });
}

const json = (body: unknown, token?: string) => ({
  method: "POST",
  body: typeof body === "string" ? body : JSON.stringify(body),
  headers: { "Content-Type": "application/json", ...(token ? { Authorization: token } : {}) },
});

describe("request bodies", () => {
  it("refuses form and multipart values that are not UTF-8, and keeps taking writes", async () => {
    const signUp = "email=form%40example.test&password=12345678&passwordConfirm=12345678&name=";
    const form = { method: "POST", headers: { "Content-Type": "application/x-www-form-urlencoded" } };
    expect((await send("/api/collections/users/records", { ...form, body: `${signUp}%FF%FE` })).status).toBe(400);

    const boundary = "wrenfield-boundary";
    const part = (name: string, value: Buffer | string) =>
      Buffer.concat([Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="${name}"\r\n\r\n`), Buffer.from(value), Buffer.from("\r\n")]);
    const multipart = Buffer.concat([
      part("email", "multipart@example.test"),
      part("password", "12345678"),
      part("passwordConfirm", "12345678"),
      part("name", Buffer.from([0x41, 0xc3, 0x28, 0xff])),
      Buffer.from(`--${boundary}--\r\n`),
    ]);
    const refused = await send("/api/collections/users/records", {
      method: "POST",
      body: multipart,
      headers: { "Content-Type": `multipart/form-data; boundary=${boundary}` },
    });
    expect(refused.status).toBe(400);

    const { pb } = await signedInUser(server.url);
    expect(await pb.collection("clients").create({ name: "Written after" })).toMatchObject({ name: "Written after" });
    const good = await send("/api/collections/users/records", { ...form, body: `${signUp}Ada%20L%C3%B6` });
    expect(good.status).toBe(200);
    expect(JSON.parse(good.body)).toMatchObject({ email: "form@example.test", name: "Ada Lö" });
  });

  it("refuses a record nested past 64 levels with a 400, and keeps serving", async () => {
    const { pb } = await signedInUser(server.url);
    const nested = (levels: number) => JSON.parse("[".repeat(levels) + "]".repeat(levels)) as unknown;
    const deep = `{"title":"deep","checklist":${"[".repeat(100_000)}${"]".repeat(100_000)}}`;
    const answer = await send("/api/collections/tasks/records", json(deep, pb.authStore.token));
    expect(answer.status).toBe(400);
    expect(JSON.parse(answer.body)).toEqual({ status: 400, message: "The submitted data nests deeper than 64 levels.", data: {} });

    // The body is one level; its checklist may take the other 63.
    expect(await pb.collection("tasks").create({ title: "deepest kept", checklist: nested(63) })).toMatchObject({ title: "deepest kept" });
    expect((await failure(pb.collection("tasks").create({ title: "one too deep", checklist: nested(64) }))).status).toBe(400);
  });

  it("refuses a body over 1 MiB, and any chunked body, with a 413 before reading it", async () => {
    const { pb } = await signedInUser(server.url);
    const big = await send("/api/collections/tasks/records", json({ title: "x".repeat(1 << 21) }, pb.authStore.token));
    expect(big.status).toBe(413);
    expect(JSON.parse(big.body)).toEqual({ status: 413, message: "The request body is too large.", data: {} });

    const chunked = await new Promise<number>((resolve, reject) => {
      const req = request(
        `${server.url}/api/collections/tasks/records`,
        { method: "POST", headers: { "Content-Type": "application/json", Authorization: pb.authStore.token, "Transfer-Encoding": "chunked" } },
        (res) => {
          res.resume();
          resolve(res.statusCode!);
        },
      );
      req.on("error", reject);
      req.write('{"title":');
      req.end('"sent in chunks"}');
    });
    expect(chunked).toBe(413);
    expect(await pb.collection("tasks").getFullList()).toEqual([]);
    expect((await send("/api/health")).status).toBe(200);
  });
});

describe("floods", () => {
  it("caps event streams per address and in all with a 429, and answers requests all the while", async () => {
    const streams: IncomingMessage[] = [];
    const openStream = (from: string) =>
      new Promise<number>((resolve, reject) => {
        const req = request(`${server.url}/api/realtime`, { localAddress: from }, (res) => {
          streams.push(res);
          resolve(res.statusCode!);
        });
        req.on("error", reject);
        req.end();
      });
    const { pb } = await signedInUser(server.url);
    try {
      expect(new Set(await Promise.all(Array.from({ length: 64 }, () => openStream("127.0.0.1"))))).toEqual(new Set([200]));
      expect(await openStream("127.0.0.1")).toBe(429);
      expect(new Set(await Promise.all(Array.from({ length: 64 }, () => openStream("127.0.0.2"))))).toEqual(new Set([200]));
      expect(await openStream("127.0.0.3")).toBe(429);

      const made = await Promise.all(Array.from({ length: 16 }, (_, i) => pb.collection("tasks").create({ title: `while flooded ${i}` })));
      expect(made).toHaveLength(16);
      expect((await send("/api/health")).status).toBe(200);
    } finally {
      for (const stream of streams) stream.destroy();
    }
  });

  it("makes an account wait after 10 failed sign-ins, whatever the password, and says how long", async () => {
    const { email } = await signedInUser(server.url, "right password");
    const signIn = (identity: string, password: string) =>
      send("/api/collections/users/auth-with-password", { ...json({ identity, password }), from: "127.0.1.1" });
    for (let i = 0; i < 10; i++) expect((await signIn(email, `wrong password ${i}`)).status).toBe(400);

    const locked = await signIn(email.toUpperCase(), "right password");
    expect(locked.status).toBe(429);
    expect(JSON.parse(locked.body)).toEqual({ status: 429, message: "Too many failed sign-ins. Try again later.", data: {} });
    const wait = Number(locked.headers["retry-after"]);
    expect(wait).toBeGreaterThan(500);
    expect(wait).toBeLessThanOrEqual(600);

    const someoneElse = await signedInUser(server.url, "another password");
    expect((await signIn(someoneElse.email, "another password")).status).toBe(200);
  });

  it("makes an address wait after 30 failed sign-ins, whichever accounts it tried", async () => {
    const signIn = (identity: string, from: string) =>
      send("/api/collections/users/auth-with-password", { ...json({ identity, password: "guessed password" }), from });
    for (let i = 0; i < 30; i++) expect((await signIn(`guess${i}@example.test`, "127.0.2.1")).status).toBe(400);
    const locked = await signIn("guess-new@example.test", "127.0.2.1");
    expect(locked.status).toBe(429);
    expect(Number(locked.headers["retry-after"])).toBeGreaterThan(0);
    expect((await signIn("guess-new@example.test", "127.0.2.2")).status).toBe(400);
  }, 120_000);

  const orTerms = (count: number) => Array.from({ length: count }, (_, i) => `name = 'n${i}'`).join(" || ");
  const nested = (levels: number): string => (levels === 0 ? "name = 'x'" : `(name = 'n${levels}' ${levels % 2 ? "||" : "&&"} ${nested(levels - 1)})`);
  it.each([
    ["87 terms joined by ||", 200, orTerms(87)],
    ["200 terms", 200, orTerms(200)],
    ["201 terms", 400, orTerms(201)],
    ["16 levels of parentheses", 200, nested(16)],
    ["17 levels of parentheses", 400, nested(17)],
  ])("answers a filter of %s with %i", async (_name, status, filter) => {
    const { pb } = await signedInUser(server.url);
    const answer = await send(`/api/collections/projects/records?filter=${encodeURIComponent(filter)}`, { headers: { Authorization: pb.authStore.token } });
    expect(answer.status).toBe(status);
  });
});

describe("what a user learns of others", () => {
  it("answers a taken id alike whoever holds it, naming only the field", async () => {
    const [a, b] = await Promise.all([signedInUser(server.url), signedInUser(server.url)]);
    const made = await a.pb.collection("clients").create({ name: "A's client" });
    const own = await failure(a.pb.collection("clients").create({ id: made.id, name: "again" }));
    const theirs = await failure(b.pb.collection("clients").create({ id: made.id, name: "mine" }));
    expect(theirs.response).toEqual(own.response);
    expect(theirs.response).toEqual({
      status: 400,
      message: "Failed to create record.",
      data: { id: { code: "validation_not_unique", message: "Value must be unique." } },
    });

    const started = await a.pb.send("/api/nimbic/timer/start", { method: "POST", body: { description: "A's entry" } });
    const timer = await failure(b.pb.send("/api/nimbic/timer/start", { method: "POST", body: { id: started.entry.id } }));
    expect(timer.response).toEqual({
      status: 400,
      message: "Failed to start the timer.",
      data: { id: { code: "validation_not_unique", message: "Value must be unique." } },
    });
  });

  it("spends as much work on a sign-in for an unknown e-mail as for a known one", async () => {
    const { email } = await signedInUser(server.url, "right password");
    // User and system time of the server so far, in clock ticks.
    const cpu = async () => {
      const fields = (await readFile(`/proc/${server.pid}/stat`, "utf8")).split(") ")[1]!.split(" ");
      return Number(fields[11]) + Number(fields[12]);
    };
    const spentOn = async (identity: string) => {
      const before = await cpu();
      for (let i = 0; i < 4; i++) {
        await send("/api/collections/users/auth-with-password", { ...json({ identity, password: "wrong password" }), from: "127.0.3.1" });
      }
      return (await cpu()) - before;
    };
    await spentOn("warm-up@example.test");
    const known = await spentOn(email);
    const unknown = await spentOn("nobody@example.test");
    expect(known).toBeGreaterThan(0);
    expect(unknown).toBeGreaterThan(known / 2);
  });

  it("keeps the database and its journal to the server's own user", async () => {
    for (const name of ["data.db", "data.db-wal"]) {
      expect(((await stat(path.join(server.dir, name))).mode & 0o777).toString(8)).toBe("600");
    }
  });
});
