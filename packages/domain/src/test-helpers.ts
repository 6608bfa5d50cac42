import { vi } from "vitest";
import { MemoryStorage } from "./kv-storage.ts";
import { STORAGE_PREFIX } from "./store-core.ts";
import { LocalStore } from "./store.ts";

/** A loaded store on fake timers, over memory storage that may be seeded with stored values. */
export async function loadedStore(seed: Record<string, unknown> = {}, source = "web") {
  const storage = new MemoryStorage();
  for (const [name, value] of Object.entries(seed)) storage.data.set(STORAGE_PREFIX + name, JSON.stringify(value));
  const store = new LocalStore({ storage, source });
  await store.ready;
  return { store, storage };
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
