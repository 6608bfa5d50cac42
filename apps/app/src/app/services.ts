// The page's long-lived parts: the server client, the local store, the sync engine, and the
// desktop integration when the page runs inside the program.
import { createStore, flushWhenHidden, type LocalStore } from "@wrenfield/domain";
import { SyncEngine } from "@wrenfield/sync";
import PocketBase from "pocketbase";
import { isDesktop, serverBaseUrl, storeSource } from "../desktop/bridge.ts";
import { startClaudeCode } from "../desktop/claude-code.ts";
import { desktopAuthStore, startHandoff } from "../desktop/handoff.ts";
import { listenForTimerCommands, startTimerReports } from "../desktop/local-mode.ts";
import { answerQuitRequests } from "../desktop/quit.ts";

export interface Services {
  pb: PocketBase;
  store: LocalStore;
  sync: SyncEngine;
  /** Resolves once the sign-in state has been checked with the shell and the server. */
  authReady: Promise<void>;
  signOut(): Promise<void>;
}

async function refreshInBrowser(pb: PocketBase, store: LocalStore): Promise<void> {
  await store.ready;
  if (!pb.authStore.isValid) return;
  await pb
    .collection("users")
    .authRefresh()
    .catch((error: { status?: number }) => {
      if (error?.status) pb.authStore.clear();
    });
}

export function createServices(): Services {
  // In the desktop the session lives in the shell's keyring and in memory here, never on disk.
  const pb = new PocketBase(serverBaseUrl, isDesktop ? desktopAuthStore() : undefined);
  pb.autoCancellation(false);
  const store = createStore({ source: storeSource });
  flushWhenHidden(store);
  const sync = new SyncEngine({ store, pb });
  let authReady: Promise<void>;
  if (isDesktop) {
    authReady = startHandoff({ pb, storeReady: store.ready }).catch((error) => console.error("[desktop] session handoff failed", error));
    startTimerReports(store, sync);
    void listenForTimerCommands(store).catch(() => undefined);
    void answerQuitRequests(store).catch(() => undefined);
    void startClaudeCode(store).catch((error) => console.error("[claude-code] couldn't start", error));
  } else {
    authReady = refreshInBrowser(pb, store);
  }
  return {
    pb,
    store,
    sync,
    authReady,
    async signOut() {
      pb.authStore.clear();
      await store.reset();
    },
  };
}
