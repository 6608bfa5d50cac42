// The storage adapter in real Chromium: the indexed database, and local storage when it fails.
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { startBrowserHarness, type BrowserHarness } from "../test-support/chromium-harness.mjs";

const CLIENTS_KEY = "nimbic.local.v1.clients";
let harness: BrowserHarness;
let pages: Page[] = [];
const consoleErrors: string[] = [];

async function open(query = ""): Promise<Page> {
  const page = await harness.open(query);
  page.on("console", (message) => {
    if (message.type() === "error") consoleErrors.push(message.text());
  });
  pages.push(page);
  return page;
}

/** The client names a fresh store in the page loads. */
function loadNames(page: Page): Promise<string[]> {
  return page.evaluate(async () => {
    const store = new window.domain.LocalStore();
    await store.ready;
    return store.clients.list().map((client) => client.name);
  });
}

describe("page storage in Chromium", { timeout: 60_000 }, () => {
  beforeAll(async () => {
    harness = await startBrowserHarness(fileURLToPath(new URL("../test-support/browser-entry.ts", import.meta.url)));
    // "?no-database": the page has no indexed database at all. "?database-fails": it has one
    // that refuses to open.
    await harness.context.addInitScript(() => {
      if (location.search === "?no-database") Object.defineProperty(window, "indexedDB", { value: undefined });
      if (location.search === "?database-fails") {
        IDBFactory.prototype.open = () => {
          throw new DOMException("The database is locked.", "InvalidStateError");
        };
      }
    });
  }, 120_000);

  afterAll(async () => {
    await harness?.close();
  }, 60_000);

  beforeEach(async () => {
    consoleErrors.length = 0;
    const page = await harness.open();
    await page.evaluate(() => window.clearStorage());
    await page.close();
  }, 60_000);

  afterEach(async () => {
    await Promise.all(pages.map((page) => page.close()));
    pages = [];
  }, 60_000);

  it("keeps the store in the database 'wrenfield', object store 'kv', across a reload", async () => {
    const page = await open();
    await page.evaluate(async () => {
      const store = new window.domain.LocalStore();
      await store.ready;
      store.clients.create({ name: "Acme" });
      await store.flush();
    });
    const stored = JSON.parse((await page.evaluate((key) => window.readDatabase(key), CLIENTS_KEY)) ?? "null");
    expect(stored).toMatchObject([{ name: "Acme", currency: "USD" }]);
    expect(await page.evaluate(() => localStorage.length)).toBe(0);
    await page.reload();
    expect(await loadNames(page)).toEqual(["Acme"]);
    expect(consoleErrors).toEqual([]);
  });

  it("an edit saved while the database failed wins at the next load, and the next write moves it back", async () => {
    const page = await open();
    await page.evaluate(async () => {
      const store = new window.domain.LocalStore();
      await store.ready;
      const client = store.clients.create({ name: "Before" });
      await store.flush();
      const put = IDBObjectStore.prototype.put;
      IDBObjectStore.prototype.put = () => {
        throw new DOMException("The disk is full.", "QuotaExceededError");
      };
      store.clients.update(client.id, { name: "During" });
      await store.flush();
      IDBObjectStore.prototype.put = put;
    });
    expect(consoleErrors.some((text) => text.includes(CLIENTS_KEY) && text.includes("The disk is full."))).toBe(true);
    expect(await page.evaluate((key) => localStorage.getItem(key) !== null, CLIENTS_KEY)).toBe(true);
    expect(await page.evaluate((key) => window.readDatabase(key), CLIENTS_KEY)).toContain("Before");

    await page.reload();
    await page.waitForFunction(() => window.harnessReady === true);
    const after = await page.evaluate(async () => {
      const store = new window.domain.LocalStore();
      await store.ready;
      const client = store.clients.list()[0]!;
      const loaded = client.name;
      store.clients.update(client.id, { name: "After" });
      await store.flush();
      return { loaded, localKeys: localStorage.length };
    });
    expect(after).toEqual({ loaded: "During", localKeys: 0 });
    expect(await page.evaluate((key) => window.readDatabase(key), CLIENTS_KEY)).toContain("After");
  });

  it("works through local storage without an indexed database", async () => {
    const page = await open("?no-database");
    await page.evaluate(async () => {
      const store = new window.domain.LocalStore();
      await store.ready;
      store.clients.create({ name: "Offline" });
      await store.flush();
    });
    expect(await page.evaluate((key) => localStorage.getItem(key), CLIENTS_KEY)).toContain("Offline");
    await page.reload();
    await page.waitForFunction(() => window.harnessReady === true);
    expect(await loadNames(page)).toEqual(["Offline"]);
  });

  it("never replaces a stored copy it could not read", async () => {
    const first = await open();
    await first.evaluate(async () => {
      const store = new window.domain.LocalStore();
      await store.ready;
      store.clients.create({ name: "Kept" });
      await store.flush();
    });
    await first.close();

    const failing = await open("?database-fails");
    const seen = await failing.evaluate(async () => {
      const store = new window.domain.LocalStore();
      await store.ready;
      const names = store.clients.list().map((client) => client.name);
      store.clients.create({ name: "Made while it failed" });
      await store.flush();
      return names;
    });
    expect(seen).toEqual([]);
    expect(consoleErrors.some((text) => text.includes(`not writing ${CLIENTS_KEY}`))).toBe(true);
    await failing.close();

    expect(await loadNames(await open())).toEqual(["Kept"]);
  });

  it("a page closed in the middle of a write leaves the store as it was before, whole", async () => {
    const page = await open();
    const written = page.evaluate(async () => {
      const store = new window.domain.LocalStore();
      await store.ready;
      store.sync.setMeta({ accountId: "user00000000001", cursors: {}, profileSynced: true });
      for (let i = 0; i < 3000; i++) store.clients.create({ name: `Client ${i}` });
      await store.flush();
      for (const op of store.sync.outbox()) store.sync.acknowledge(op);
      await store.flush();
      // One change over every page of the collection and of the outbox. Its write issues its
      // requests, then the page's thread never gets to commit them: the page is closed meanwhile.
      for (const client of store.clients.list()) store.clients.update(client.id, { notes: "changed" });
      let issued = 0;
      const put = IDBObjectStore.prototype.put;
      IDBObjectStore.prototype.put = function (...args) {
        issued++;
        return put.apply(this, args);
      };
      void store.flush();
      for (let turn = 0; turn < 100 && issued === 0; turn++) await null;
      if (issued === 0) throw new Error("the write never started");
      for (;;);
    });
    written.catch(() => undefined);
    await new Promise((resolve) => setTimeout(resolve, 1000));
    await page.close();
    pages = pages.filter((open) => open !== page);

    const loaded = await (await open()).evaluate(async () => {
      const store = new window.domain.LocalStore();
      await store.ready;
      const notes = new Set(store.clients.list().map((client) => client.notes));
      return { clients: store.clients.list().length, notes: [...notes], pending: store.pendingCount() };
    });
    expect(loaded).toEqual({ clients: 3000, notes: [""], pending: 0 });
  });
});
