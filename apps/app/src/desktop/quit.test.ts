// A quit with a slow disk: the page tells the shell its flush has started, and answers only once
// everything is written.
import { LocalStore, MemoryStorage, type KeyValueStorage } from "@wrenfield/domain";
import { afterEach, expect, it, vi } from "vitest";

afterEach(() => vi.unstubAllGlobals());

it("says the flush started at once and answers once the slow storage has taken the edit", async () => {
  const calls: string[] = [];
  const listeners = new Map<string, (event: { event: string; payload: unknown }) => void>();
  vi.stubGlobal("window", {
    __WRENFIELD_DESKTOP__: { appUrl: "", serverUrl: "", version: "0.1.0" },
    __WRENFIELD_BRIDGE__: {
      invoke: async (command: string) => void calls.push(command),
      listen: async (event: string, handler: (message: { event: string; payload: unknown }) => void) => {
        listeners.set(event, handler);
        return () => undefined;
      },
    },
  });
  vi.resetModules();
  const { answerQuitRequests } = await import("./quit.ts");

  const disk = new MemoryStorage();
  let release!: () => void;
  const gate = new Promise<void>((resolve) => (release = resolve));
  const slow: KeyValueStorage = {
    get: (key) => disk.get(key),
    getAll: (prefix) => disk.getAll(prefix),
    write: async (batch) => (await gate, disk.write(batch)),
  };
  const store = new LocalStore({ storage: slow, source: "desktop" });
  await store.ready;
  await answerQuitRequests(store);
  store.timeEntries.start({ description: "the last edit" });

  listeners.get("desktop-will-quit")!({ event: "desktop-will-quit", payload: null });
  await vi.waitFor(() => expect(calls).toEqual(["desktop_flush_started"]));
  await new Promise((resolve) => setTimeout(resolve, 300));
  expect(calls).toEqual(["desktop_flush_started"]);

  release();
  await vi.waitFor(() => expect(calls).toEqual(["desktop_flush_started", "desktop_flushed"]));
  const next = new LocalStore({ storage: disk, source: "desktop" });
  await next.ready;
  expect(next.timeEntries.running()?.description).toBe("the last edit");
});
