import { vi } from "vitest";
import { MemoryStorage, type KeyValueStorage } from "./kv-storage.ts";
import { STORAGE_PREFIX } from "./store-core.ts";
import { LocalStore } from "./store.ts";

/** The meta of a store an account has taken, so that its edits are queued for the server. */
export const ACCOUNT_META = { accountId: "user00000000001", cursors: {}, profileSynced: true };

/**
 * A loaded store on fake timers, over memory storage that may be seeded with the older version's
 * values. Unless the seed says otherwise (`meta: null` for a store without an account), the store
 * belongs to an account.
 */
export async function loadedStore(seed: Record<string, unknown> = {}, source = "web") {
  const storage = new MemoryStorage();
  for (const [name, value] of Object.entries({ meta: ACCOUNT_META, ...seed })) storage.data.set(STORAGE_PREFIX + name, JSON.stringify(value));
  const store = new LocalStore({ storage, source });
  await store.ready;
  // Loading from those values rewrites them as pages at once; tests see only their own writes.
  await store.settled();
  storage.writes.length = 0;
  return { store, storage };
}

/** A new store loaded from what another one stored, as the next start of the page sees it. */
export async function reloaded(storage: KeyValueStorage, source = "web"): Promise<LocalStore> {
  const store = new LocalStore({ storage, source });
  await store.ready;
  return store;
}

/** Fake timers with the clock at a local time. */
export function useClockAt(at: Date): void {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  vi.setSystemTime(at);
}

export function advanceMinutes(minutes: number): void {
  vi.setSystemTime(Date.now() + minutes * 60_000);
}

export function stored(storage: MemoryStorage, name: string): unknown {
  const text = storage.data.get(STORAGE_PREFIX + name);
  return text === undefined ? undefined : JSON.parse(text);
}

/** Runs the body with the process in the time zone `zone`, then puts the old one back. */
export function inTimeZone(zone: string, body: () => void | Promise<void>): () => Promise<void> {
  return async () => {
    const old = process.env.TZ;
    process.env.TZ = zone;
    try {
      await body();
    } finally {
      if (old === undefined) delete process.env.TZ;
      else process.env.TZ = old;
    }
  };
}

/** Zones the day rules are checked in: one with daylight saving on each side of the Atlantic. */
export const TEST_ZONES = ["Europe/Berlin", "America/New_York"] as const;
