import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DESCRIPTION_TOO_LONG, NAME_MESSAGES, shortened } from "./names.ts";
import type { LocalStore } from "./store.ts";
import { loadedStore, useClockAt } from "./test-helpers.ts";

beforeEach(() => useClockAt(new Date(2025, 2, 10, 9, 0)));
afterEach(() => vi.useRealTimers());

const long = (n: number) => "x".repeat(n);
// Four code points that are two UTF-16 units each: a limit counts characters, not units.
const emoji = (n: number) => "😀".repeat(n);

type Operation = [string, (store: LocalStore, name: string) => string];
const OPERATIONS: [keyof typeof NAME_MESSAGES, Operation[]][] = [
  [
    "project",
    [
      ["create", (store, name) => store.projects.create({ name }).name],
      ["update", (store, name) => store.projects.update(store.projects.create({ name: "Before" }).id, { name }).name],
    ],
  ],
  [
    "client",
    [
      ["create", (store, name) => store.clients.create({ name }).name],
      ["update", (store, name) => store.clients.update(store.clients.create({ name: "Before" }).id, { name }).name],
    ],
  ],
  ["task", [["create", (store, name) => store.tasks.create({ title: name }).title]]],
  [
    "heading",
    [
      ["add", (store, name) => store.projects.addHeading(store.projects.create({ name: "Site" }).id, { title: name }).title],
      [
        "rename",
        (store, name) => {
          const project = store.projects.create({ name: "Site" });
          const heading = store.projects.addHeading(project.id, { title: "Before" });
          return store.projects.renameHeading(project.id, heading.id, name).title;
        },
      ],
    ],
  ],
];

describe("names", () => {
  it.each(OPERATIONS)("%s names are trimmed, required and at most 200 characters", async (thing, operations) => {
    for (const [, run] of operations) {
      const { store } = await loadedStore();
      expect(run(store, "  Website  ")).toBe("Website");
      expect(run(store, long(200))).toBe(long(200));
      expect(run(store, emoji(200))).toBe(emoji(200));
      for (const [name, message] of [
        ["", NAME_MESSAGES[thing].missing],
        [" \t\n ", NAME_MESSAGES[thing].missing],
        [long(201), NAME_MESSAGES[thing].tooLong],
        [emoji(201), NAME_MESSAGES[thing].tooLong],
        [long(10_000), NAME_MESSAGES[thing].tooLong],
      ]) {
        const before = store.sync.outbox().length;
        expect(() => run(store, name!)).toThrow(message);
        // A refusal leaves the store unchanged except for what the fixture made first.
        expect(store.sync.outbox().length).toBeLessThanOrEqual(before + 2);
      }
    }
  });

  it("a refused update leaves the record and the outbox as they were", async () => {
    const { store } = await loadedStore();
    const project = store.projects.create({ name: "Site" });
    const outbox = structuredClone(store.sync.outbox());
    expect(() => store.projects.update(project.id, { name: "   " })).toThrow(NAME_MESSAGES.project.missing);
    expect(store.projects.get(project.id)!.name).toBe("Site");
    expect(store.sync.outbox()).toEqual(outbox);
  });

  it("a long name stored before the limits loads untouched and can be renamed", async () => {
    const { store } = await loadedStore({ projects: [{ id: "oldproject00001", name: long(10_000) }] });
    expect(store.projects.get("oldproject00001")!.name).toHaveLength(10_000);
    store.projects.update("oldproject00001", { color: 3 });
    expect(store.projects.get("oldproject00001")!.name).toHaveLength(10_000);
    expect(store.projects.update("oldproject00001", { name: "Short" }).name).toBe("Short");
  });

  it("descriptions are at most 2,000 characters; a resumed session keeps its older long one", async () => {
    const { store } = await loadedStore({
      time_entries: [{ id: "oldentry0000001", description: long(3000), start: "2025-03-10T07:00:00.000Z", end: "2025-03-10T07:50:00.000Z", hold: "pause" }],
    });
    expect(store.timeEntries.resume()!.description).toHaveLength(3000);
    store.timeEntries.stop();
    expect(store.timeEntries.start({ description: long(2000) }).entry.description).toHaveLength(2000);
    expect(() => store.timeEntries.start({ description: long(2001) })).toThrow(DESCRIPTION_TOO_LONG);
    expect(() => store.timeEntries.switchTo("carry", { description: long(2001) })).toThrow(DESCRIPTION_TOO_LONG);
    const running = store.timeEntries.running()!;
    expect(() => store.timeEntries.updateRunning({ description: long(2001) })).toThrow(DESCRIPTION_TOO_LONG);
    expect(() => store.timeEntries.create({ description: long(2001), start: new Date(), end: new Date() })).toThrow(DESCRIPTION_TOO_LONG);
    expect(store.timeEntries.running()!.id).toBe(running.id);
  });
});

describe("shortened", () => {
  it.each([
    ["Website", 10, "Website"],
    [long(10), 10, long(10)],
    [long(11), 10, `${long(9)}…`],
    [emoji(10), 10, emoji(10)],
    [emoji(11), 10, `${emoji(9)}…`],
    [`${"a".repeat(8)} b c`, 10, `${"a".repeat(8)}…`],
    [long(10_000), 200, `${long(199)}…`],
  ])("%#: %s at %i", (text, max, expected) => {
    expect(shortened(text, max)).toBe(expected);
  });
});
