import type { KeyValueStorage } from "./kv-storage.ts";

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
 * Without any indexed database, local storage is the storage and every key is written there.
 */
export function createPageStorage(options: PageStorageOptions = {}): KeyValueStorage {
  const factory = options.indexedDB === undefined ? pageGlobal("indexedDB") : options.indexedDB;
  const local = options.localStorage === undefined ? pageGlobal("localStorage") : options.localStorage;
  const report = options.report ?? ((message: string) => console.error(message));
  let opening: Promise<IDBDatabase> | null = null;
  const unreadable = new Set<string>();
  const reported = new Set<string>();

  const database = (): Promise<IDBDatabase> => {
    opening ??= openDatabase(factory);
    return opening;
  };

  const localGet = (key: string): string | null => {
    try {
      return local?.getItem(key) ?? null;
    } catch {
      return null;
    }
  };
  const localSet = (key: string, value: string): void => {
    try {
      if (!local) throw new Error("no local storage");
      local.setItem(key, value);
    } catch (error) {
      report(`[store] couldn't write ${key} to local storage either: ${describe(error)}`);
    }
  };
  const localRemove = (key: string): void => {
    try {
      if (local?.getItem(key) !== null) local?.removeItem(key);
    } catch {
      // Nothing to do: a copy left behind only shadows the database until the next write.
    }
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
    async set(key, value) {
      if (unreadable.has(key)) {
        if (!reported.has(key)) report(`[store] not writing ${key}: its stored copy couldn't be read, and this would replace it`);
        reported.add(key);
        return;
      }
      try {
        const tx = (await database()).transaction(OBJECT_STORE, "readwrite");
        tx.objectStore(OBJECT_STORE).put(value, key);
        await complete(tx);
        localRemove(key);
      } catch (error) {
        report(`[store] couldn't write ${key} to the indexed database: ${describe(error)}`);
        localSet(key, value);
      }
    },
    async remove(key) {
      // Removing is meant to drop whatever is stored, so the key may be written again afterwards.
      unreadable.delete(key);
      localRemove(key);
      try {
        const tx = (await database()).transaction(OBJECT_STORE, "readwrite");
        tx.objectStore(OBJECT_STORE).delete(key);
        await complete(tx);
      } catch {
        // The value stays in the database; a later write of the key replaces it.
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
