import { describe, expect, it } from "vitest";

import { startDevServer, useDevServer } from "./devserver.ts";
import { client } from "./sdk.ts";

const server = useDevServer();

describe("HTTP surface", () => {
  it("answers the health check", async () => {
    const res = await fetch(`${server.url}/api/health`);
    expect(res.status).toBe(200);
    expect(await res.json()).toMatchObject({ code: 200, message: expect.any(String) });
  });

  it("answers a CORS preflight from the program's own origin, and marks every answer", async () => {
    const preflight = await fetch(`${server.url}/api/collections/projects/records`, {
      method: "OPTIONS",
      headers: {
        Origin: "wrenfield://app",
        "Access-Control-Request-Method": "PATCH",
        "Access-Control-Request-Headers": "authorization,content-type",
      },
    });
    expect(preflight.status).toBe(204);
    expect(preflight.headers.get("access-control-allow-origin")).toBe("*");
    expect(preflight.headers.get("access-control-allow-methods")).toContain("PATCH");
    expect(preflight.headers.get("access-control-allow-headers")?.toLowerCase()).toContain("authorization");

    for (const path of ["/api/health", "/api/collections/projects/records", "/api/nimbic/timer/current", "/api/nope"]) {
      const res = await fetch(server.url + path, { headers: { Origin: "wrenfield://app" } });
      expect(res.headers.get("access-control-allow-origin")).toBe("*");
    }
  });

  it("answers unknown routes and collections with a 404 in the error shape", async () => {
    for (const path of ["/api/nope", "/api/collections/nope/records"]) {
      const res = await fetch(server.url + path);
      expect(res.status).toBe(404);
      expect(await res.json()).toEqual({ status: 404, message: expect.any(String), data: {} });
    }
  });

  it("refuses a body that is not JSON", async () => {
    const res = await fetch(`${server.url}/api/collections/users/records`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: "{not json",
    });
    expect(res.status).toBe(400);
  });
});

describe("fault injection", () => {
  it("answers a route with the given status and body, for the given number of requests", async () => {
    await server.fault({ method: "GET", path: "/api/health", status: 503, body: { message: "down" }, times: 2 });
    const answers = [];
    for (let i = 0; i < 3; i++) {
      const res = await fetch(`${server.url}/api/health`);
      answers.push([res.status, res.status === 503 ? await res.json() : null]);
    }
    expect(answers).toEqual([
      [503, { message: "down" }],
      [503, { message: "down" }],
      [200, null],
    ]);
  });

  it("matches a path prefix, delays the route, and clears", async () => {
    await server.fault({ path: "/api/nimbic/*", status: 500 });
    expect((await fetch(`${server.url}/api/nimbic/timer/current`)).status).toBe(500);
    await server.clearFaults();
    expect((await fetch(`${server.url}/api/nimbic/timer/current`)).status).toBe(401);

    await server.fault({ path: "/api/health", delayMs: 300, times: 1 });
    const started = Date.now();
    expect((await fetch(`${server.url}/api/health`)).status).toBe(200);
    expect(Date.now() - started).toBeGreaterThanOrEqual(290);
  });

  it("refuses connections for a while, then serves again", async () => {
    await server.refuse(1000);
    await expect(fetch(`${server.url}/api/health`)).rejects.toThrow();
    let healthy = false;
    for (let i = 0; i < 100 && !healthy; i++) {
      healthy = await fetch(`${server.url}/api/health`).then((r) => r.ok, () => false);
      if (!healthy) await new Promise((r) => setTimeout(r, 100));
    }
    expect(healthy).toBe(true);
    expect(await client(server.url).health.check()).toMatchObject({ code: 200 });
  });

  it("is absent unless the server was started for tests", async () => {
    const plain = await startDevServer({ testFaults: false });
    try {
      const res = await fetch(`${plain.url}/api/_test/faults`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ path: "/api/health", status: 500 }),
      });
      expect(res.status).toBe(404);
      expect((await fetch(`${plain.url}/api/health`)).status).toBe(200);
    } finally {
      await plain.stop();
    }
  });
});
