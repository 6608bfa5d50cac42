import type PocketBase from "pocketbase";
import { beforeAll, describe, expect, it } from "vitest";

import { useDevServer } from "./devserver.ts";
import { failure, signedInUser } from "./sdk.ts";

const server = useDevServer();
let pb: PocketBase;
let userId: string;

const serverTime = /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}Z$/;

beforeAll(async () => {
  ({ pb, id: userId } = await signedInUser(server.url));
});

describe("create, view, update, delete", () => {
  it("creates with a server id or the client's own, and refuses a duplicate or malformed id", async () => {
    const made = await pb.collection("clients").create({ name: "Acme", defaultRate: 40 });
    expect(made.id).toMatch(/^[a-z0-9]{15}$/);
    expect(made).toMatchObject({
      collectionName: "clients",
      collectionId: expect.any(String),
      owner: userId,
      name: "Acme",
      defaultRate: 40,
      archived: false,
    });
    expect(made.created).toMatch(serverTime);
    expect(made.updated).toBe(made.created);

    const chosen = await pb.collection("clients").create({ id: "abcdefghij12345", name: "Chosen" });
    expect(chosen.id).toBe("abcdefghij12345");

    for (const id of ["abcdefghij12345", "ABCDEFGHIJ12345", "short", "abcdefghij1234-"]) {
      const error = await failure(pb.collection("clients").create({ id, name: "Again" }));
      expect(error.status).toBe(400);
      expect(error.response.data).toHaveProperty("id");
    }
  });

  it("updates with a later `updated`, and deletes with a 404 the second time", async () => {
    const made = await pb.collection("clients").create({ name: "Before" });
    const updated = await pb.collection("clients").update(made.id, { name: "After", archived: true });
    expect(updated).toMatchObject({ name: "After", archived: true, created: made.created });
    expect(updated.updated > made.updated).toBe(true);

    await pb.collection("clients").delete(made.id);
    expect((await failure(pb.collection("clients").getOne(made.id))).status).toBe(404);
    expect((await failure(pb.collection("clients").delete(made.id))).status).toBe(404);
    expect((await failure(pb.collection("clients").update(made.id, { name: "x" }))).status).toBe(404);
  });

  it("stamps `updated` so that it sorts in the order of the changes", async () => {
    const made = await Promise.all(Array.from({ length: 5 }, (_, i) => pb.collection("tasks").create({ title: `t${i}` })));
    const stamps = made.map((r) => r.updated);
    expect(new Set(stamps).size).toBe(stamps.length);
    const listed = await pb.collection("tasks").getFullList({ sort: "updated" });
    expect(listed.map((r) => r.updated)).toEqual([...listed.map((r) => r.updated)].sort());
  });

  it("stores every field type and reads it back as it went in", async () => {
    const project = await pb.collection("projects").create({
      name: "Typed",
      color: 3,
      rate: 12.5,
      billable: true,
      headings: [{ id: "h1", title: "Phase 1", position: 1, archived: false }],
      tags: ["a", "b"],
      completedAt: "2024-05-01T09:30:00Z",
      localPath: "/home/me/typed",
    });
    const read = await pb.collection("projects").getOne(project.id);
    expect(read).toMatchObject({
      color: 3,
      rate: 12.5,
      billable: true,
      headings: [{ id: "h1", title: "Phase 1", position: 1, archived: false }],
      tags: ["a", "b"],
      completedAt: "2024-05-01 09:30:00.000Z",
      localPath: "/home/me/typed",
      archived: false,
      client: "",
    });
    const task = await pb.collection("tasks").create({ title: "Repeat", repeat: null, checklist: [{ id: "c", title: "x", done: true }] });
    expect(task).toMatchObject({ repeat: null, checklist: [{ id: "c", title: "x", done: true }] });
  });

  it("refuses a relation to a record that does not exist", async () => {
    const error = await failure(pb.collection("projects").create({ name: "Orphan", client: "nosuchclient000" }));
    expect(error.status).toBe(400);
    expect(error.response.data).toHaveProperty("client");
  });
});

describe("text limits", () => {
  const refusal = async (request: Promise<unknown>, field: string) => {
    const error = await failure(request);
    expect(error.status).toBe(400);
    return (error.response.data as Record<string, { code: string; message: string }>)[field];
  };

  it("names: at most 200 characters, never blank, required on create", async () => {
    const cases: [string, string, Record<string, unknown>][] = [
      ["clients", "name", { name: "x".repeat(201) }],
      ["projects", "name", { name: "😀".repeat(201) }],
      ["tasks", "title", { title: "x".repeat(10_000) }],
    ];
    for (const [collection, field, body] of cases) {
      expect(await refusal(pb.collection(collection).create(body), field)).toEqual({ code: "validation_max_text_constraint", message: "Must be no more than 200 character(s)." });
      for (const blank of [{ [field]: "" }, { [field]: " \t\u00a0\u3000 " }, {}]) {
        expect(await refusal(pb.collection(collection).create(blank), field)).toEqual({ code: "validation_required", message: "Cannot be blank." });
      }
      const made = await pb.collection(collection).create({ [field]: "😀".repeat(200) });
      expect(await refusal(pb.collection(collection).update(made.id, { [field]: "  " }), field)).toMatchObject({ code: "validation_required" });
      // An update that leaves the name alone is not asked for one.
      await pb.collection(collection).update(made.id, { notes: "kept" });
      // The lists below count this user's projects.
      await pb.collection(collection).delete(made.id);
    }
  });

  it("descriptions: at most 2,000 characters, through the records and the timer route", async () => {
    expect(await refusal(pb.collection("time_entries").create({ description: "x".repeat(2001) }), "description")).toMatchObject({
      code: "validation_max_text_constraint",
    });
    expect((await pb.collection("time_entries").create({ description: "x".repeat(2000) })).description).toHaveLength(2000);
    const started = await failure(pb.send("/api/nimbic/timer/start", { method: "POST", body: { description: "x".repeat(2001) } }));
    expect(started.status).toBe(400);
    expect(started.response.data).toHaveProperty("description");
  });
});

describe("lists", () => {
  let acme: string;
  beforeAll(async () => {
    acme = (await pb.collection("clients").create({ name: "Listing Co" })).id;
    for (const [name, status, archived] of [
      ["Zeta", "active", false],
      ["Alpha", "active", false],
      ["Mid", "done", false],
      ["Old", "active", true],
      ["Beta", "active", false],
    ] as const) {
      await pb.collection("projects").create({ name, status, archived, client: name === "Alpha" ? acme : "", rate: name.length });
    }
  });

  it("answers the shell's project query, form-encoded with '+' for spaces", async () => {
    const query =
      "page=1&perPage=200&sort=name&expand=client&filter=archived+%3D+false+%26%26+status+%3D+%22active%22";
    const res = await fetch(`${server.url}/api/collections/projects/records?${query}`, {
      headers: { Authorization: pb.authStore.token },
    });
    expect(res.status).toBe(200);
    const body = await res.json();
    const names = body.items.map((p: { name: string }) => p.name).filter((n: string) => ["Zeta", "Alpha", "Beta", "Mid", "Old"].includes(n));
    expect(names).toEqual(["Alpha", "Beta", "Zeta"]);
    expect(body).toMatchObject({ page: 1, perPage: 200, totalPages: 1, totalItems: body.items.length });
    const alpha = body.items.find((p: { name: string }) => p.name === "Alpha");
    expect(alpha.expand.client).toMatchObject({ id: acme, name: "Listing Co", collectionName: "clients" });
    expect(body.items.find((p: { name: string }) => p.name === "Zeta")).not.toHaveProperty("expand");
  });

  it.each([
    ["name = 'Alpha'", ["Alpha"]],
    ['name != "Alpha" && archived = false && status = "active" && client = ""', ["Beta", "Zeta"]],
    ["(name = 'Mid' || name = 'Old') && archived = true", ["Old"]],
    ["rate >= 4 && rate < 5", ["Beta", "Zeta"]],
    ["rate > 3.5 && (status = 'done' || archived = true)", []],
    ["rate <= 3", ["Mid", "Old"]],
    ["name ~ 'et'", ["Beta", "Zeta"]],
    ['name = "x\' OR 1=1 --"', []],
    ["name = 'Zeta' || name = \"Beta\" && archived = true", ["Zeta"]],
  ])("filters %s", async (filter, expected) => {
    const items = await pb.collection("projects").getFullList({ filter, sort: "name" });
    expect(items.map((p) => p.name)).toEqual(expected);
  });

  it.each([
    "name = ",
    "nosuchfield = 1",
    "name = 'unterminated",
    "(name = 'a'",
    "name == 'a'",
    "name = 'a'; DROP TABLE projects",
    `${"(".repeat(2000)}name = 'a'${")".repeat(2000)}`,
  ])(
    "refuses the malformed filter %s with a 400",
    async (filter) => {
      expect((await failure(pb.collection("projects").getList(1, 10, { filter }))).status).toBe(400);
    },
  );

  it("pages, sorts descending and skips the total", async () => {
    const first = await pb.collection("projects").getList(1, 2, { sort: "-name", filter: "client = '' && name != 'Typed'" });
    expect(first.items.map((p) => p.name)).toEqual(["Zeta", "Old"]);
    expect(first).toMatchObject({ page: 1, perPage: 2, totalItems: 4, totalPages: 2 });
    const skipped = await pb.collection("projects").getList(2, 2, { sort: "-name", filter: "client = '' && name != 'Typed'", skipTotal: true });
    expect(skipped.items.map((p) => p.name)).toEqual(["Mid", "Beta"]);
    expect(skipped).toMatchObject({ totalItems: -1, totalPages: -1 });
    expect((await failure(pb.collection("projects").getList(1, 2, { sort: "nosuchfield" }))).status).toBe(400);
    const far = await pb.collection("projects").getList(9e18, 1e9);
    expect(far.items).toEqual([]);
  });

  it("reads everything with getFullList across pages", async () => {
    const all = await pb.collection("projects").getFullList({ batch: 2, sort: "name" });
    const names = all.map((p) => p.name);
    expect(names).toEqual([...names].sort());
    expect(names).toEqual(expect.arrayContaining(["Alpha", "Beta", "Mid", "Old", "Zeta"]));
  });

  it("reads changes since an `updated` cursor", async () => {
    const before = await pb.collection("clients").getFullList({ sort: "updated" });
    const cursor = before.at(-1)?.updated ?? "";
    const later = await pb.collection("clients").create({ name: "Later" });
    const changed = await pb.collection("clients").getFullList({ filter: pb.filter("updated >= {:cursor}", { cursor }), sort: "updated" });
    expect(changed.map((c) => c.id)).toEqual([before.at(-1)?.id, later.id]);
    const quoted = await pb.collection("clients").getFullList({ filter: `updated >= "${cursor}"`, sort: "updated" });
    expect(quoted.map((c) => c.id)).toEqual([before.at(-1)?.id, later.id]);
  });

  it("expands nested relations", async () => {
    const client = await pb.collection("clients").create({ name: "Nested Client" });
    const project = await pb.collection("projects").create({ name: "Nested", client: client.id });
    const task = await pb.collection("tasks").create({ title: "Write", project: project.id });
    const entry = await pb.collection("time_entries").create({
      project: project.id,
      task: task.id,
      start: "2024-05-01T09:00:00Z",
      end: "2024-05-01T10:00:00Z",
      durationSec: 3600,
    });
    const read = await pb.collection("time_entries").getOne(entry.id, { expand: "project.client,task" });
    expect(read.expand?.project).toMatchObject({ id: project.id, name: "Nested" });
    expect(read.expand?.project.expand.client).toMatchObject({ id: client.id, name: "Nested Client" });
    expect(read.expand?.task).toMatchObject({ id: task.id, title: "Write" });
    const listed = await pb.collection("time_entries").getList(1, 10, { filter: `id = "${entry.id}"`, expand: "project.client" });
    expect(listed.items[0]?.expand?.project.expand.client.name).toBe("Nested Client");
  });

  it("drops the relation from records that pointed at a deleted record", async () => {
    const project = await pb.collection("projects").create({ name: "Doomed" });
    const entry = await pb.collection("time_entries").create({ project: project.id, start: "2024-05-01T09:00:00Z" });
    await pb.collection("projects").delete(project.id);
    const read = await pb.collection("time_entries").getOne(entry.id);
    expect(read.project).toBe("");
    expect(read.updated > entry.updated).toBe(true);
  });
});

describe("ownership", () => {
  it("shows a second user none of the first user's records", async () => {
    const mine = await pb.collection("projects").create({ name: "Private" });
    const other = await signedInUser(server.url);
    for (const collection of ["clients", "projects", "tasks", "time_entries"]) {
      expect(await other.pb.collection(collection).getFullList()).toEqual([]);
    }
    expect((await failure(other.pb.collection("projects").getOne(mine.id))).status).toBe(404);
    expect((await failure(other.pb.collection("projects").update(mine.id, { name: "Taken" }))).status).toBe(404);
    expect((await failure(other.pb.collection("projects").delete(mine.id))).status).toBe(404);
    expect((await failure(other.pb.collection("projects").create({ name: "Spoof", owner: userId }))).status).toBe(400);
    expect((await failure(other.pb.collection("tasks").create({ title: "Borrow", project: mine.id }))).status).toBe(400);
    expect((await pb.collection("projects").getOne(mine.id)).name).toBe("Private");
  });

  it("shows a guest nothing and lets a guest change nothing", async () => {
    const res = await fetch(`${server.url}/api/collections/projects/records`);
    expect(await res.json()).toMatchObject({ items: [], totalItems: 0 });
    const created = await fetch(`${server.url}/api/collections/projects/records`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ name: "Guest" }),
    });
    expect(created.status).toBe(400);
  });
});
