import { EventSource } from "eventsource";
import type { RecordSubscription } from "pocketbase";
import { describe, expect, it } from "vitest";

import { useDevServer } from "./devserver.ts";
import { client, eventually, signedInUser } from "./sdk.ts";

const server = useDevServer();

describe("realtime", () => {
  it("sends create, update and delete events for the subscriber's own records only", async () => {
    const a = await signedInUser(server.url);
    const b = await signedInUser(server.url);
    const seenByA: RecordSubscription[] = [];
    const seenByB: RecordSubscription[] = [];
    const offA = await a.pb.collection("time_entries").subscribe("*", (e) => seenByA.push(e));
    const offB = await b.pb.collection("time_entries").subscribe("*", (e) => seenByB.push(e));

    const entry = await a.pb.collection("time_entries").create({ description: "first", start: "2024-05-01T09:00:00Z" });
    await a.pb.collection("time_entries").update(entry.id, { description: "second" });
    await a.pb.collection("time_entries").delete(entry.id);
    await eventually(() => seenByA.length === 3);
    expect(seenByA.map((e) => [e.action, e.record.id, e.record.description])).toEqual([
      ["create", entry.id, "first"],
      ["update", entry.id, "second"],
      ["delete", entry.id, "second"],
    ]);
    expect(seenByA[0]?.record).toMatchObject({ collectionName: "time_entries", owner: a.id });

    // B's own change arrives, so B's stream works and A's three events were truly withheld.
    await b.pb.collection("time_entries").create({ description: "b's" });
    await eventually(() => seenByB.length === 1);
    expect(seenByB[0]?.record.description).toBe("b's");
    await offA();
    await offB();
  });

  it("sends events for a single-record subscription and for the user's own record", async () => {
    const a = await signedInUser(server.url);
    const watched = await a.pb.collection("projects").create({ name: "Watched" });
    const other = await a.pb.collection("projects").create({ name: "Other" });
    const events: string[] = [];
    await a.pb.collection("projects").subscribe(watched.id, (e) => events.push(`${e.action}:${e.record.name}`));
    await a.pb.collection("users").subscribe(a.id, (e) => events.push(`${e.action}:user:${e.record.name}`));
    await a.pb.collection("projects").update(other.id, { name: "Other 2" });
    await a.pb.collection("projects").update(watched.id, { name: "Watched 2" });
    await a.pb.collection("users").update(a.id, { name: "Me" });
    await eventually(() => events.length === 2);
    expect(events).toEqual(["update:Watched 2", "update:user:Me"]);
    await a.pb.realtime.unsubscribe();
  });

  it("carries the client id in the SSE id field and in PB_CONNECT's data", async () => {
    const es = new EventSource(`${server.url}/api/realtime`);
    const connect = await new Promise<MessageEvent>((resolve, reject) => {
      es.addEventListener("PB_CONNECT", (e) => resolve(e as MessageEvent));
      es.onerror = () => reject(new Error("stream failed"));
    });
    es.close();
    expect(connect.lastEventId).not.toBe("");
    expect(JSON.parse(connect.data)).toEqual({ clientId: connect.lastEventId });

    const unknown = await fetch(`${server.url}/api/realtime`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ clientId: "nosuchclient", subscriptions: ["time_entries/*"] }),
    });
    expect(unknown.status).toBe(404);
  });

  it("refuses to move a stream's subscriptions to another user", async () => {
    const a = await signedInUser(server.url);
    const b = await signedInUser(server.url);
    const es = new EventSource(`${server.url}/api/realtime`);
    const clientId = await new Promise<string>((resolve) =>
      es.addEventListener("PB_CONNECT", (e) => resolve((e as MessageEvent).lastEventId)),
    );
    const subscribe = (token: string) =>
      fetch(`${server.url}/api/realtime`, {
        method: "POST",
        headers: { "Content-Type": "application/json", Authorization: token },
        body: JSON.stringify({ clientId, subscriptions: ["time_entries/*"] }),
      });
    expect((await subscribe(a.pb.authStore.token)).status).toBe(204);
    expect((await subscribe(b.pb.authStore.token)).status).toBe(403);
    es.close();
  });

  it("delivers events again after the server closed the stream", async () => {
    const a = await signedInUser(server.url);
    const seen: string[] = [];
    await a.pb.collection("clients").subscribe("*", (e) => seen.push(e.record.name));
    await a.pb.collection("clients").create({ name: "before" });
    await eventually(() => seen.length === 1);

    let reconnected = false;
    await a.pb.realtime.subscribe("PB_CONNECT", () => (reconnected = true));
    await server.closeStreams();
    await eventually(() => reconnected, 10_000);
    await a.pb.collection("clients").create({ name: "after" });
    await eventually(() => seen.length === 2, 10_000);
    expect(seen).toEqual(["before", "after"]);
    await a.pb.realtime.unsubscribe();
  });

  it("keeps answering requests while 32 streams are open", async () => {
    const { pb } = await signedInUser(server.url);
    const streams = Array.from({ length: 32 }, () => new EventSource(`${server.url}/api/realtime`));
    try {
      await Promise.all(
        streams.map((es) => new Promise<void>((resolve) => es.addEventListener("PB_CONNECT", () => resolve()))),
      );
      const answers = await Promise.all(
        Array.from({ length: 16 }, (_, i) => pb.collection("tasks").create({ title: `while streaming ${i}` })),
      );
      expect(answers).toHaveLength(16);
      expect((await fetch(`${server.url}/api/health`)).status).toBe(200);
      const listed = await client(server.url).send("/api/health", {});
      expect(listed).toMatchObject({ code: 200 });
    } finally {
      for (const es of streams) es.close();
    }
  });
});
