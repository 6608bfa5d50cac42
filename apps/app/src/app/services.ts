// The page's long-lived parts: the server client, the local store, the sync engine, and the
// desktop integration when the page runs inside the program.
import { createStore, flushWhenHidden, FocusSession, wakeChimes, type LocalStore } from "@wrenfield/domain";
import { SyncEngine } from "@wrenfield/sync";
import PocketBase from "pocketbase";
import { isDesktop, serverBaseUrl, storeSource } from "../desktop/bridge.ts";
import { startClaudeCode } from "../desktop/claude-code.ts";
import { startHandoff } from "../desktop/handoff.ts";
import { listenForTimerCommands, startTimerReports } from "../desktop/local-mode.ts";
import { answerQuitRequests } from "../desktop/quit.ts";
import { exposeToAutomation } from "./automation.ts";

export interface Services {
  pb: PocketBase;
  store: LocalStore;
  /** The session's focus plan; its checks run at the plan's deadlines wherever the person is in the app. */
  focus: FocusSession;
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

/** Moves a planned session along at its deadlines, after the store (and so the plan's entries) loaded. */
function runFocusChecks(store: LocalStore, focus: FocusSession): void {
  void store.ready.then(() => focus.runChecks((listener) => store.subscribe(() => listener())));
}

/**
 * Pages may start audio only from a person's gesture: a plan that outlived a reload gets its
 * chimes woken by the first one. (Starting a plan wakes them itself.)
 */
function wakeChimesOnFirstGesture(focus: FocusSession): void {
  if (typeof window === "undefined") return;
  const wake = () => {
    if (focus.getPlan()) wakeChimes();
    window.removeEventListener("pointerdown", wake, true);
    window.removeEventListener("keydown", wake, true);
  };
  window.addEventListener("pointerdown", wake, true);
  window.addEventListener("keydown", wake, true);
}

export function createServices(): Services {
  const pb = new PocketBase(serverBaseUrl);
  pb.autoCancellation(false);
  const storeCreatedAt = performance.now();
  const store = createStore({ source: storeSource });
  flushWhenHidden(store);
  const sync = new SyncEngine({ store, pb });
  const focus = new FocusSession({ entries: store.timeEntries });
  runFocusChecks(store, focus);
  wakeChimesOnFirstGesture(focus);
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
  const services: Services = {
    pb,
    store,
    focus,
    sync,
    authReady,
    async signOut() {
      pb.authStore.clear();
      await store.reset();
    },
  };
  exposeToAutomation(services, storeCreatedAt);
  return services;
}
