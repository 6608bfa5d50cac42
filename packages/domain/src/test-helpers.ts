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
