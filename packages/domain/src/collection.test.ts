import { describe, expect, it } from "vitest";
import { Collection } from "./collection.ts";
import { PAGE_SIZE } from "./stored-format.ts";

const record = (id: string, name = "") => ({ id, name });

describe("a collection's pages", () => {
  it("finds the page of a loaded record before its pages are indexed, and after", () => {
    for (const indexed of [false, true]) {
      const collection = new Collection<{ id: string; name: string }>("clients");
      for (let page = 0; page < 3; page++) collection.loadPage(page, [record(`a${page}`), record(`b${page}`)]);
      if (indexed) while (collection.indexPages(1));
      collection.put(record("b1", "changed"));
      collection.delete("a2");
      collection.put(record("new"));
      expect(collection.takeDirtyPages().map(([page, records]) => [page, records.map((r) => r.id)])).toEqual([
        [1, ["a1", "b1"]],
        [2, ["b2", "new"]],
      ]);
    }
  });

  it("starts a new page once the last one is full, and keeps each record's page", () => {
    const collection = new Collection<{ id: string; name: string }>("clients");
    for (let i = 0; i <= PAGE_SIZE; i++) collection.put(record(`r${i}`));
    expect(collection.takeDirtyPages().map(([page, records]) => [page, records.length])).toEqual([
      [0, PAGE_SIZE],
      [1, 1],
    ]);
    collection.delete("r3");
    collection.put(record("later"));
    expect(collection.takeDirtyPages().map(([page, records]) => [page, records.length])).toEqual([
      [0, PAGE_SIZE - 1],
      [1, 2],
    ]);
  });
});
