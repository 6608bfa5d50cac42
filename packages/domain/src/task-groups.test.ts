import { describe, expect, it } from "vitest";
import { readTask, type Task } from "./records.ts";
import { logbookSections, moveInOrder, ownerSections, upcomingSections } from "./task-groups.ts";
import { inZone, ZONES } from "./test-zones.ts";

const task = (id: string, fields: Record<string, unknown> = {}): Task => readTask({ id, title: id, ...fields });
const shape = (sections: { key: string; label: string; detail: string; tasks: Task[] }[]) =>
  sections.map((s) => [s.label, s.detail, s.tasks.map((t) => t.id).join(" ")]);

describe("task sections", () => {
  it("Upcoming: the next seven days by name, then months", () => {
    const tasks = ["2025-03-11", "2025-03-17", "2025-03-18", "2025-03-30", "2025-04-02", "2026-01-05"].map((when, i) => task(`t${i}`, { when }));
    expect(shape(upcomingSections(tasks, "2025-03-10"))).toEqual([
      ["Tomorrow", "Tue, Mar 11", "t0"],
      ["Wednesday", "Wed, Mar 12", ""],
      ["Thursday", "Thu, Mar 13", ""],
      ["Friday", "Fri, Mar 14", ""],
      ["Saturday", "Sat, Mar 15", ""],
      ["Sunday", "Sun, Mar 16", ""],
      ["Monday", "Mon, Mar 17", "t1"],
      ["March", "", "t2 t3"],
      ["April", "", "t4"],
      ["January 2026", "", "t5"],
    ]);
  });

  it("Anytime and Someday: loose tasks, then by client (its own tasks, then its projects), then projects without one", () => {
    const projects: Record<string, { name: string; client: string }> = {
      web: { name: "Website", client: "acme" },
      app: { name: "App", client: "acme" },
      own: { name: "Garden", client: "" },
      zed: { name: "Zine", client: "bee" },
    };
    const clients: Record<string, { name: string }> = { acme: { name: "Acme" }, bee: { name: "Bee Co" } };
    const tasks = [
      task("a", { project: "web" }),
      task("b", { project: "own" }),
      task("c", { client: "acme" }),
      task("d"),
      task("e", { project: "app" }),
      task("f", { project: "web" }),
      task("g", { project: "zed" }),
    ];
    const sections = ownerSections(tasks, { project: (id) => projects[id] ?? null, client: (id) => clients[id] ?? null });
    expect(shape(sections)).toEqual([
      ["No project", "", "d"],
      ["Acme", "", "c"],
      ["App", "Acme", "e"],
      ["Website", "Acme", "a f"],
      ["Zine", "Bee Co", "g"],
      ["Garden", "", "b"],
    ]);
  });

  it("moves an id before another, or to the end", () => {
    expect(moveInOrder(["a", "b", "c", "d"], "d", "b")).toEqual(["a", "d", "b", "c"]);
    expect(moveInOrder(["a", "b", "c", "d"], "a", null)).toEqual(["b", "c", "d", "a"]);
    expect(moveInOrder(["a", "b", "c"], "b", "gone")).toEqual(["a", "c", "b"]);
  });
});

describe.each(ZONES)("Logbook days in %s", (zone) => {
  inZone(zone);
  it("groups by the local day of completion", () => {
    const done = (id: string, at: string) => task(id, { done: true, completedAt: at });
    const tasks = [done("late", "2025-03-10T23:30:00Z"), done("early", "2025-03-10T08:00:00Z"), done("old", "2025-03-01T12:00:00Z"), task("none", { done: true })];
    const today = zone === "Pacific/Kiritimati" ? "2025-03-11" : "2025-03-10";
    const expected: Record<string, string[][]> = {
      UTC: [["Today", "", "late early"], ["Sat, Mar 1", "", "old"], ["Undated", "", "none"]],
      "America/New_York": [["Today", "", "late early"], ["Sat, Mar 1", "", "old"], ["Undated", "", "none"]],
      "Pacific/Kiritimati": [["Today", "", "late"], ["Yesterday", "", "early"], ["Sun, Mar 2", "", "old"], ["Undated", "", "none"]],
    };
    expect(shape(logbookSections(tasks, today))).toEqual(expected[zone]);
  });
});
