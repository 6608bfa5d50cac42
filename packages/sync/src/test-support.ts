// A page (store, client and engine) and another device, both against a real development server.
import { createStore, MemoryStorage, type LocalStore } from "@wrenfield/domain";
import { useDevServer, type DevServer } from "@wrenfield/server-conformance";
import { client } from "@wrenfield/server-conformance/sdk";
import PocketBase from "pocketbase";
import { afterEach, vi } from "vitest";
import { SyncEngine } from "./engine.ts";

export interface Account {
  id: string;
  email: string;
  password: string;
  /** Another device signed in as this user. */
  device: PocketBase;
}

export interface Page {
  store: LocalStore;
  pb: PocketBase;
  engine: SyncEngine;
  /** Every request the page's client sent, as "METHOD path". */
  requests: string[];
  signIn(account: Account): Promise<void>;
}

let accounts = 0;

/** One server per test file; pages made by `openPage` are destroyed after each test. */
export function useServer(): { server: () => DevServer; openPage: (store?: LocalStore) => Promise<Page>; signUp: () => Promise<Account> } {
  const server = useDevServer();
  const pages: Page[] = [];
  afterEach(async () => {
    for (const page of pages.splice(0)) {
      page.engine.destroy();
      page.pb.realtime.unsubscribe().catch(() => undefined);
    }
    vi.useRealTimers();
    vi.restoreAllMocks();
    await server.clearFaults();
  });
  const url = () => server.url;

  return {
    server: () => server,
    async signUp() {
      const device = client(url());
      const email = `sync${++accounts}-${Date.now()}@example.test`;
      const password = "correct horse";
      await device.collection("users").create({ email, password, passwordConfirm: password });
      const auth = await device.collection("users").authWithPassword(email, password);
      return { id: auth.record.id, email, password, device };
    },
    async openPage(store = newStore()) {
      await store.ready;
      // The page's client keeps the SDK's default auto-cancellation, as in the browser.
      const pb = new PocketBase(url());
      const requests: string[] = [];
      pb.beforeSend = (requestUrl, options) => {
        requests.push(`${options.method ?? "GET"} ${new URL(requestUrl).pathname}`);
        return { url: requestUrl, options };
      };
      const engine = new SyncEngine({ store, pb });
      const page: Page = {
        store,
        pb,
        engine,
        requests,
        async signIn(account) {
          await pb.collection("users").authWithPassword(account.email, account.password);
          await engine.settled();
        },
      };
      pages.push(page);
      return page;
    },
  };
}

export function newStore(): LocalStore {
  return createStore({ source: "desktop", storage: new MemoryStorage() });
}

/** The creates and updates the page sent, as "METHOD collection". */
export function writes(page: Page): string[] {
  return page.requests
    .filter((line) => !line.startsWith("GET") && !line.includes("/realtime") && !line.includes("auth-with-password"))
    .map((line) => line.replace(/\/api\/collections\/(\w+)\/records(\/\w+)?/, "$1"));
}
