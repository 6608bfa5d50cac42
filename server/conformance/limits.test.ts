// What one request, or a flood of them, may do to the server: be refused, and never stop it
// serving everyone else.
import { request, type IncomingMessage } from "node:http";
import { ClientResponseError } from "pocketbase";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { startDevServer, type DevServer } from "./devserver.ts";
import { signedInUser } from "./sdk.ts";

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

async function failure(promise: Promise<unknown>): Promise<ClientResponseError> {
  try {
    await promise;
  } catch (error) {
    if (error instanceof ClientResponseError) return error;
    throw error;
  }
  throw new Error("the request succeeded");
}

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
});
