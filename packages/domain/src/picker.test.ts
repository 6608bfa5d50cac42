import { beforeEach, describe, expect, it } from "vitest";
import { pickerCreates, pickerGroups, pickerRows } from "./picker.ts";
import type { LocalStore } from "./store.ts";
import { loadedStore } from "./test-helpers.ts";

let store: LocalStore;
let ids: Record<string, string>;

beforeEach(async () => {
  ({ store } = await loadedStore());
  const zeta = store.clients.create({ name: "Zeta Labs" }).id;
  const acme = store.clients.create({ name: "acme" }).id;
  const site = store.projects.create({ name: "Website", client: acme }).id;
  const app = store.projects.create({ name: "App", client: acme }).id;
  const audit = store.projects.create({ name: "Audit", client: zeta }).id;
  const solo = store.projects.create({ name: "Errands" }).id;
  store.projects.create({ name: "Old", archived: true });
  const hero = store.tasks.create({ title: "Hero image", project: site }).id;
  const footer = store.tasks.create({ title: "Footer", project: site }).id;
  store.tasks.create({ title: "Done thing", project: site, done: true });
  store.tasks.create({ title: "Inbox thought" });
  ids = { zeta, acme, site, app, audit, solo, hero, footer };
});

const groupsFor = (query: string) =>
  pickerGroups(store.projects.list({ selectableOnly: true }), store.tasks.list(), query).map((group) => ({
    name: group.name,
    projects: group.projects.map((p) => [p.project.name, ...p.tasks.map((t) => t.title)]),
  }));

describe("picker groups", () => {
  it("lists selectable projects by client in locale order, each with its open tasks in list order", () => {
    expect(groupsFor("")).toEqual([
      { name: "acme", projects: [["App"], ["Website", "Hero image", "Footer"]] },
      { name: "No client", projects: [["Errands"]] },
      { name: "Zeta Labs", projects: [["Audit"]] },
    ]);
  });

  it.each([
    ["a task's title keeps only that task", "foot", [{ name: "acme", projects: [["Website", "Footer"]] }]],
    ["a project's name keeps all its tasks", "WEBS", [{ name: "acme", projects: [["Website", "Hero image", "Footer"]] }]],
    ["a client's name keeps its projects", "zeta", [{ name: "Zeta Labs", projects: [["Audit"]] }]],
    ["done tasks and archived projects never show", "old", []],
    ["surrounding spaces are ignored", "  errands ", [{ name: "No client", projects: [["Errands"]] }]],
  ])("a query matching %s", (_, query, expected) => {
    expect(groupsFor(query)).toEqual(expected);
  });

  it("rows follow the groups: each project, then its tasks", () => {
    const rows = pickerRows(pickerGroups(store.projects.list({ selectableOnly: true }), store.tasks.list(), "web"));
    expect(rows.map((row) => row.target)).toEqual([
      { project: ids.site, task: "" },
      { project: ids.site, task: ids.hero },
      { project: ids.site, task: ids.footer },
    ]);
  });
});

describe("picker creates", () => {
  const creates = (query: string, within: string | null) =>
    pickerCreates(query, store.projects.list({ selectableOnly: true }), store.tasks.list(), within ? store.projects.get(within) : null).map((c) =>
      c.kind === "project" ? `project ${c.name}` : `task ${c.title} in ${c.project.name}`,
    );

  it("offers a task in the current project and a project, unless one of that name exists", () => {
    expect(creates("  Copy edits ", ids.site!)).toEqual(["task Copy edits in Website", "project Copy edits"]);
    expect(creates("footer", ids.site!)).toEqual(["project footer"]);
    expect(creates("website", null)).toEqual([]);
    expect(creates("   ", ids.site!)).toEqual([]);
    // A done task of that title doesn't count.
    expect(creates("Done thing", ids.site!)).toEqual(["task Done thing in Website", "project Done thing"]);
  });
});
