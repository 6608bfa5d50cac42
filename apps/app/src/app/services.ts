// The page's long-lived parts: the server client, the local store, the sync engine, and the
// desktop integration when the page runs inside the program.
import { createStore, flushWhenHidden, FocusSession, SessionControls, wakeChimes, type LocalStore } from "@wrenfield/domain";
import { SyncEngine } from "@wrenfield/sync";
import PocketBase from "pocketbase";
import { isDesktop, serverBaseUrl, storeSource } from "../desktop/bridge.ts";
import { startClaudeCode } from "../desktop/claude-code.ts";
import { desktopAuthStore, startHandoff } from "../desktop/handoff.ts";
import { listenForTimerCommands, startTimerReports } from "../desktop/local-mode.ts";
import { answerQuitRequests } from "../desktop/quit.ts";
import { exposeToAutomation } from "./automation.ts";

/** One sentence for the person, shown until dismissed. */
export class Notice {
  private text: string | null = null;
  private readonly listeners = new Set<() => void>();

  get = (): string | null => this.text;

  set(text: string | null): void {
    this.text = text;
    for (const listener of [...this.listeners]) listener();
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
}

export interface Services {
  pb: PocketBase;
  store: LocalStore;
  /** The session's focus plan; its checks run at the plan's deadlines wherever the person is in the app. */
  focus: FocusSession;
  /** The session screen's composer, prompt and operations, kept while the person is elsewhere. */
  session: SessionControls;
  sync: SyncEngine;
  /** Resolves once the sign-in state has been checked with the shell and the server. */
  authReady: Promise<void>;
  /** What the person must know after a sign-out left changes unsent. */
  notice: Notice;
  /** Signs out however it was asked for: the window's Log out, or the menu bar's. */
  signOut(): Promise<void>;
}

export function unsentText(count: number, email: string): string {
  const changes = count === 1 ? "1 change" : `${count} changes`;
  const kept = count === 1 ? "It's" : "They're";
  return `${changes} couldn't reach the server before you signed out. ${kept} kept for ${email || "your account"} and will be sent when you sign in again.`;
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
  // In the desktop the session lives in the shell's keyring and in memory here, never on disk.
  const pb = new PocketBase(serverBaseUrl, isDesktop ? desktopAuthStore() : undefined);
  pb.autoCancellation(false);
  const storeCreatedAt = performance.now();
  const store = createStore({ source: storeSource });
  flushWhenHidden(store);
  const sync = new SyncEngine({ store, pb });
  // The benchmark times the first screen from here.
  void store.ready.then(() => performance.mark("wrenfield:store-ready"));
  const focus = new FocusSession({ entries: store.timeEntries });
  const session = new SessionControls({ store, focus });
  runFocusChecks(store, focus);
  wakeChimesOnFirstGesture(focus);
  const notice = new Notice();
  // One sign-out at a time, whichever side asked first.
  let leaving: Promise<void> | null = null;
  const signOut = () =>
    (leaving ??= sync
      .signOut()
      .then(({ email, parked }) => notice.set(parked > 0 ? unsentText(parked, email) : null))
      .finally(() => (leaving = null)));
  let authReady: Promise<void>;
  if (isDesktop) {
    authReady = startHandoff({ pb, storeReady: store.ready, signOut }).catch((error) => console.error("[desktop] session handoff failed", error));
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
    session,
    sync,
    authReady,
    notice,
    signOut,
  };
  exposeToAutomation(services, storeCreatedAt);
  return services;
}
