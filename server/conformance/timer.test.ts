import type PocketBase from "pocketbase";
import type { RecordModel } from "pocketbase";
import { describe, expect, it } from "vitest";

import { useDevServer } from "./devserver.ts";
import { client, failure, signedInUser } from "./sdk.ts";

const server = useDevServer();

interface TimerAnswer {
  entry: RecordModel | null;
  held?: RecordModel | null;
  stopped?: RecordModel[];
}

const timer = (pb: PocketBase, route: string, body?: object): Promise<TimerAnswer> =>
  pb.send(`/api/nimbic/timer/${route}`, body ? { method: "POST", body } : { method: "GET" });

const ms = (serverTime: string) => Date.parse(serverTime.replace(" ", "T"));

async function running(pb: PocketBase): Promise<RecordModel[]> {
  return pb.collection("time_entries").getFullList({ filter: 'end = ""' });
}

describe("timer routes", () => {
  it.each([
    ["current", undefined],
    ["start", {}],
    ["stop", {}],
    ["resume", {}],
  ])("answer %s with 401 without a valid token", async (route, body) => {
    const guest = client(server.url);
    expect((await failure(timer(guest, route, body))).status).toBe(401);
    const { pb } = await signedInUser(server.url);
    const [head, payload] = pb.authStore.token.split(".");
    pb.authStore.save(`${head}.${payload}.forged`, pb.authStore.record);
    expect((await failure(timer(pb, route, body))).status).toBe(401);
  });

  it("starts with the project's billing, ends the running entry at the new start, and keeps one running", async () => {
    const { pb } = await signedInUser(server.url);
    const acme = await pb.collection("clients").create({ name: "Acme", defaultRate: 40 });
    const site = await pb.collection("projects").create({ name: "Site", client: acme.id, billable: true, color: 4 });
    const task = await pb.collection("tasks").create({ title: "Header", project: site.id });

    const first = await timer(pb, "start", { project: site.id, task: task.id, description: "design", source: "desktop" });
    expect(first.stopped).toEqual([]);
    expect(first.entry).toMatchObject({ project: site.id, task: task.id, end: "", billable: true, rate: 40, source: "desktop", hold: "" });
    expect(first.entry?.expand?.project).toMatchObject({ name: "Site", color: 4 });
    expect(first.entry?.expand?.project.expand.client).toMatchObject({ name: "Acme" });
    expect(first.entry?.expand?.task).toMatchObject({ title: "Header" });

    const second = await timer(pb, "start", { project: "", description: "misc" });
    expect(second.stopped?.map((e) => e.id)).toEqual([first.entry?.id]);
    expect(second.stopped?.[0]?.end).toBe(second.entry?.start);
    expect(second.entry).toMatchObject({ project: "", billable: false, description: "misc" });
    expect((await running(pb)).map((e) => e.id)).toEqual([second.entry?.id]);

    const current = await timer(pb, "current");
    expect(current.entry?.id).toBe(second.entry?.id);
    expect(current.held).toBeNull();
  });

  it("ends the running entry now, not in the future, when the new start lies ahead", async () => {
    const { pb } = await signedInUser(server.url);
    const first = await timer(pb, "start", { description: "now" });
    const ahead = new Date(Date.now() + 3600_000).toISOString();
    const before = Date.now();
    const second = await timer(pb, "start", { description: "later", start: ahead });
    const ended = ms(second.stopped?.[0]?.end ?? "");
    expect(second.stopped?.[0]?.id).toBe(first.entry?.id);
    expect(ended).toBeGreaterThanOrEqual(before - 5);
    expect(ended).toBeLessThanOrEqual(Date.now() + 5);
    expect(ms(second.entry?.start ?? "")).toBe(Date.parse(ahead));
  });

  it("takes the client's id, start, carried seconds and source, and refuses a duplicate id", async () => {
    const { pb } = await signedInUser(server.url);
    const start = "2024-05-01T09:30:00.250Z";
    const started = await timer(pb, "start", { id: "offline00000001", start, carriedSec: 30.4, source: "web", rate: 12, billable: true });
    expect(started.entry).toMatchObject({ id: "offline00000001", start: "2024-05-01 09:30:00.250Z", carriedSec: 30, source: "web", rate: 12, billable: true });

    const again = await failure(timer(pb, "start", { id: "offline00000001" }));
    expect(again.status).toBe(400);
    expect(again.response.data).toHaveProperty("id");
    expect((await failure(timer(pb, "start", { id: "Not-An-Id" }))).response.data).toHaveProperty("id");
    expect((await running(pb)).map((e) => e.id)).toEqual(["offline00000001"]);
  });

  it("refuses an unknown or archived project and leaves the running entry alone", async () => {
    const { pb } = await signedInUser(server.url);
    const old = await pb.collection("projects").create({ name: "Old", archived: true });
    const runningEntry = await timer(pb, "start", { description: "keep" });
    const unknown = await failure(timer(pb, "start", { project: "nosuchproject00" }));
    expect([unknown.status, unknown.message]).toEqual([400, "Project not found."]);
    const archived = await failure(timer(pb, "start", { project: old.id }));
    expect([archived.status, archived.message]).toEqual([400, "That project is archived."]);
    expect((await running(pb)).map((e) => e.id)).toEqual([runningEntry.entry?.id]);
  });

  it.each([
    ["the given rate", { rate: 99 }, 99],
    ["the project's rate", {}, 70],
  ])("prices a new entry with %s", async (_, extra, expected) => {
    const { pb, id } = await signedInUser(server.url);
    await pb.collection("users").update(id, { defaultRate: 10 });
    const project = await pb.collection("projects").create({ name: "Priced", rate: 70 });
    expect((await timer(pb, "start", { project: project.id, ...extra })).entry?.rate).toBe(expected);
  });

  it("falls back to the profile's rate when neither project nor client has one", async () => {
    const { pb, id } = await signedInUser(server.url);
    await pb.collection("users").update(id, { defaultRate: 10 });
    const plain = await pb.collection("projects").create({ name: "Plain" });
    expect((await timer(pb, "start", { project: plain.id })).entry?.rate).toBe(10);
  });

  it("pauses, shows the held entry, and resumes it carrying the session's seconds", async () => {
    const { pb } = await signedInUser(server.url);
    const project = await pb.collection("projects").create({ name: "Deep work" });
    const start = new Date(Date.now() - 600_000).toISOString();
    const started = await timer(pb, "start", { project: project.id, description: "focus", start, carriedSec: 100 });

    const paused = await timer(pb, "stop", { hold: "pause" });
    expect(paused.entry).toMatchObject({ id: started.entry?.id, hold: "pause", breakUntil: "" });
    expect(paused.entry?.durationSec).toBeGreaterThanOrEqual(600);
    expect(paused.entry?.durationSec).toBeLessThan(610);

    const current = await timer(pb, "current");
    expect(current.entry).toBeNull();
    expect(current.held).toMatchObject({ id: started.entry?.id, hold: "pause" });
    expect(current.held?.expand?.project.name).toBe("Deep work");

    const resumed = await timer(pb, "resume", { source: "desktop" });
    expect(resumed.entry).toMatchObject({ project: project.id, description: "focus", end: "", source: "desktop" });
    expect(resumed.entry?.carriedSec).toBe(100 + (paused.entry?.durationSec ?? 0));
    expect(resumed.entry?.id).not.toBe(started.entry?.id);

    const after = await timer(pb, "current");
    expect(after.entry?.id).toBe(resumed.entry?.id);
    expect(after.held).toBeNull();
    expect((await pb.collection("time_entries").getOne(started.entry?.id ?? "")).hold).toBe("");
  });

  it("takes a break with its end time, refuses one without a length, and a stop ends the held session", async () => {
    const { pb } = await signedInUser(server.url);
    await timer(pb, "start", { description: "before the break" });
    for (const body of [{ hold: "break" }, { hold: "break", breakMin: 0 }, { hold: "break", breakMin: 1e300 }, { hold: "nap" }]) {
      expect((await failure(timer(pb, "stop", body))).status).toBe(400);
    }
    const onBreak = await timer(pb, "stop", { hold: "break", breakMin: 15 });
    expect(onBreak.entry?.hold).toBe("break");
    expect(ms(onBreak.entry?.breakUntil ?? "") - ms(onBreak.entry?.end ?? "")).toBe(15 * 60_000);
    expect((await timer(pb, "current")).held?.hold).toBe("break");

    const stopped = await timer(pb, "stop", {});
    expect(stopped.entry).toBeNull();
    expect(await timer(pb, "current")).toEqual({ entry: null, held: null });
    const refused = await failure(timer(pb, "resume", {}));
    expect(refused.status).toBe(400);
    expect(refused.response.message).toEqual(expect.any(String));
    expect(refused.response.message).not.toBe("");
  });

  it("holds a paused entry for 12 hours after its end, and no longer", async () => {
    const { pb } = await signedInUser(server.url);
    const hoursAgo = (h: number) => new Date(Date.now() - h * 3600_000).toISOString();
    await pb.collection("time_entries").create({ start: hoursAgo(14), end: hoursAgo(13), durationSec: 3600, hold: "pause" });
    expect((await timer(pb, "current")).held).toBeNull();
    expect((await failure(timer(pb, "resume", {}))).status).toBe(400);

    const recent = await pb.collection("time_entries").create({ start: hoursAgo(12), end: hoursAgo(11), durationSec: 3600, hold: "break" });
    expect((await timer(pb, "current")).held?.id).toBe(recent.id);

    await timer(pb, "start", { description: "a new day" });
    expect((await timer(pb, "current")).held).toBeNull();
  });

  it("pausing with nothing running changes nothing", async () => {
    const { pb } = await signedInUser(server.url);
    expect(await timer(pb, "stop", { hold: "pause" })).toEqual({ entry: null });
    expect(await timer(pb, "current")).toEqual({ entry: null, held: null });
  });
});
