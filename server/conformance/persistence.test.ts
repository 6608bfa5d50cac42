import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";

import { afterAll, expect, it } from "vitest";

import { startDevServer } from "./devserver.ts";
import { client, signedInUser } from "./sdk.ts";

const dirs: string[] = [];
afterAll(async () => {
  await Promise.all(dirs.map((d) => rm(d, { recursive: true, force: true })));
});

it("keeps users, records, the running entry and issued tokens across a restart on the same folder", async () => {
  const dir = await mkdtemp(path.join(tmpdir(), "wrenfield-devserver-restart-"));
  dirs.push(dir);
  const first = await startDevServer({ dir });
  const { pb, email, id } = await signedInUser(first.url, "persistent pw");
  const project = await pb.collection("projects").create({ name: "Kept", tags: ["x"] });
  const entry = await pb.send("/api/nimbic/timer/start", { method: "POST", body: { project: project.id } });
  const token = pb.authStore.token;
  await first.stop();

  const second = await startDevServer({ dir });
  try {
    const again = client(second.url);
    again.authStore.save(token, pb.authStore.record);
    expect(await again.collection("projects").getOne(project.id)).toMatchObject({ name: "Kept", tags: ["x"], owner: id });
    const current = await again.send("/api/nimbic/timer/current", {});
    expect(current.entry.id).toBe(entry.entry.id);

    const fresh = client(second.url);
    expect((await fresh.collection("users").authWithPassword(email, "persistent pw")).record.id).toBe(id);
  } finally {
    await second.stop();
  }
});
