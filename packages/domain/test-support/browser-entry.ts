// The bundle the browser test loads: the package's API on `window.domain`, plus direct reads of
// the page's storage so the test can see where each value landed.
import * as domain from "../src/index.ts";

declare global {
  interface Window {
    domain: typeof domain;
    harnessReady: boolean;
    /** The text the indexed database holds under `key`, or null. */
    readDatabase(key: string): Promise<string | null>;
    /** Removes the indexed database and everything in local storage. */
    clearStorage(): Promise<void>;
  }
}

window.domain = domain;

window.readDatabase = (key) =>
  new Promise((resolve, reject) => {
    const open = indexedDB.open(domain.DATABASE_NAME, domain.DATABASE_VERSION);
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      const get = db.transaction(domain.OBJECT_STORE, "readonly").objectStore(domain.OBJECT_STORE).get(key);
      get.onerror = () => reject(get.error);
      get.onsuccess = () => {
        db.close();
        resolve(typeof get.result === "string" ? get.result : null);
      };
    };
  });

window.clearStorage = () =>
  new Promise((resolve, reject) => {
    localStorage.clear();
    const req = indexedDB.deleteDatabase(domain.DATABASE_NAME);
    req.onsuccess = () => resolve();
    req.onerror = () => reject(req.error);
    req.onblocked = () => reject(new Error("the database is still open in another page"));
  });

window.harnessReady = true;
