import type { KeyValueStorage, WriteBatch } from "./kv-storage.ts";

export const DATABASE_NAME = "wrenfield";
export const DATABASE_VERSION = 1;
export const OBJECT_STORE = "kv";

export interface PageStorageOptions {
  /** The page's indexed database; none when it has none. */
  indexedDB?: IDBFactory | null;
  /** The page's local storage, the fallback; none when it has none. */
  localStorage?: Storage | null;
  /** Where failed writes are reported. */
  report?: (message: string) => void;
}

function describe(error: unknown): string {
  if (error instanceof Error) return error.message || error.name;
  if (typeof DOMException !== "undefined" && error instanceof DOMException) return error.message || error.name;
  return String(error);
}

function pageGlobal<K extends "indexedDB" | "localStorage">(name: K): (typeof globalThis)[K] | null {
  try {
    return globalThis[name] ?? null;
  } catch {
    // Reading localStorage throws where storage is blocked for the page.
    return null;
  }
}

function describeKeys(batch: WriteBatch): string {
  const keys = batch.put.map(([key]) => key);
  if (keys.length === 0) return "a removal";
  return keys.length > 3 ? `${keys.slice(0, 3).join(", ")} and ${keys.length - 3} more` : keys.join(", ");
}

/** The last key that starts with `prefix`, for key ranges. */
const prefixEnd = (prefix: string) => prefix + "\uffff";

/**
 * The page's storage: the indexed database, and local storage for any operation the database fails.
 *
 * A value is in local storage only because the database failed to take it, so it is newer than the
 * database's copy: reads prefer it, and the next successful database write of that key removes it.
 * Without that rule an edit saved during a database failure would be shadowed, at the next load,
 * by the database's older copy.
 *
 * A key whose copy could not be read at all (the database failed and local storage had none) is
 * not written for the rest of the session: the store then holds only what was made since, and
 * writing that would replace, or with the rule above shadow, a stored copy that may hold far more.
 * The same holds for every key under a prefix whose listing failed. Without any indexed database,
 * local storage is the storage and every key is written there.
 */
export function createPageStorage(options: PageStorageOptions = {}): KeyValueStorage {
  const factory = options.indexedDB === undefined ? pageGlobal("indexedDB") : options.indexedDB;
  const local = options.localStorage === undefined ? pageGlobal("localStorage") : options.localStorage;
  const report = options.report ?? ((message: string) => console.error(message));
  let opening: Promise<IDBDatabase> | null = null;
  const unreadable = new Set<string>();
  const unreadablePrefixes = new Set<string>();
  const reported = new Set<string>();

  const database = (): Promise<IDBDatabase> => {
    opening ??= openDatabase(factory);
    return opening;
  };
  const isUnreadable = (key: string) => unreadable.has(key) || [...unreadablePrefixes].some((prefix) => key.startsWith(prefix));

  const localKeys = (prefix: string): string[] => {
    try {
      const keys: string[] = [];
      for (let i = 0; i < (local?.length ?? 0); i++) {
        const key = local!.key(i);
        if (key !== null && key.startsWith(prefix)) keys.push(key);
      }
      return keys;
    } catch {
      return [];
    }
  };
  const localGet = (key: string): string | null => {
    try {
      return local?.getItem(key) ?? null;
    } catch {
      return null;
    }
  };
  const localSet = (key: string, value: string): boolean => {
    try {
      if (!local) throw new Error("no local storage");
      local.setItem(key, value);
      return true;
    } catch (error) {
      report(`[store] couldn't write ${key} to local storage either: ${describe(error)}`);
      return false;
    }
  };
  const localRemove = (key: string): void => {
    try {
      if (local?.getItem(key) !== null) local?.removeItem(key);
    } catch {
      // Nothing to do: a copy left behind only shadows the database until the next write.
    }
  };

  /** What a batch may touch: nothing whose stored copy this session could not read. */
  const writable = (batch: WriteBatch): WriteBatch => {
    const skipped = batch.put.filter(([key]) => isUnreadable(key)).map(([key]) => key);
    for (const key of skipped) {
      if (!reported.has(key)) report(`[store] not writing ${key}: its stored copy couldn't be read, and this would replace it`);
      reported.add(key);
    }
    if (skipped.length === 0) return batch;
    return {
      put: batch.put.filter(([key]) => !isUnreadable(key)),
      remove: batch.remove?.filter((key) => !isUnreadable(key)),
      removePrefixes: batch.removePrefixes?.filter((prefix) => !isUnreadable(prefix)),
    };
  };

  return {
    async get(key) {
      const fallback = localGet(key);
      if (fallback !== null) return fallback;
      try {
        const value = await request((await database()).transaction(OBJECT_STORE, "readonly").objectStore(OBJECT_STORE).get(key));
        return typeof value === "string" ? value : null;
      } catch {
        if (factory) unreadable.add(key);
        return null;
      }
    },

    async getAll(prefix) {
      const found = new Map<string, string>();
      try {
        const store = (await database()).transaction(OBJECT_STORE, "readonly").objectStore(OBJECT_STORE);
        const range = IDBKeyRange.bound(prefix, prefixEnd(prefix));
        const [keys, values] = await Promise.all([request(store.getAllKeys(range)), request(store.getAll(range))]);
        keys.forEach((key, i) => {
          if (typeof key === "string" && typeof values[i] === "string") found.set(key, values[i]);
        });
      } catch {
        if (factory) unreadablePrefixes.add(prefix);
      }
      for (const key of localKeys(prefix)) {
        const value = localGet(key);
        if (value !== null) found.set(key, value);
      }
      return found;
    },

    async write(requested) {
      const batch = writable(requested);
      // Removing is meant to drop whatever is stored, so those keys may be written again afterwards.
      for (const key of batch.remove ?? []) unreadable.delete(key);
      for (const prefix of batch.removePrefixes ?? []) {
        unreadablePrefixes.delete(prefix);
        for (const key of localKeys(prefix)) localRemove(key);
      }
      for (const key of batch.remove ?? []) localRemove(key);
      if (batch.put.length === 0 && !batch.remove?.length && !batch.removePrefixes?.length) return true;
      try {
        const tx = (await database()).transaction(OBJECT_STORE, "readwrite");
        const store = tx.objectStore(OBJECT_STORE);
        for (const prefix of batch.removePrefixes ?? []) store.delete(IDBKeyRange.bound(prefix, prefixEnd(prefix)));
        for (const key of batch.remove ?? []) store.delete(key);
        for (const [key, value] of batch.put) store.put(value, key);
        await complete(tx);
        for (const [key] of batch.put) localRemove(key);
        return true;
      } catch (error) {
        report(`[store] couldn't write ${describeKeys(batch)} to the indexed database: ${describe(error)}`);
        let stored = true;
        for (const [key, value] of batch.put) stored = localSet(key, value) && stored;
        return stored;
      }
    },
  };
}

function openDatabase(factory: IDBFactory | null): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    if (!factory) {
      reject(new Error("no indexed database"));
      return;
    }
    const req = factory.open(DATABASE_NAME, DATABASE_VERSION);
    req.onupgradeneeded = () => {
      if (!req.result.objectStoreNames.contains(OBJECT_STORE)) req.result.createObjectStore(OBJECT_STORE);
    };
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error("the indexed database didn't open"));
    req.onblocked = () => reject(new Error("opening the indexed database was blocked"));
  });
}

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error ?? new Error("the indexed database failed"));
  });
}

function complete(tx: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onerror = () => reject(tx.error ?? new Error("the indexed database failed"));
    tx.onabort = () => reject(tx.error ?? new Error("the indexed database write was aborted"));
  });
}
