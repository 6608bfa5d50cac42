// React bindings to the store, the sign-in state, the sync status and the page's one-second tick.
import type { Change, FocusPlan, FocusSettings, LocalStore, SessionView } from "@wrenfield/domain";
import { createContext, useCallback, useContext, useEffect, useState, useSyncExternalStore } from "react";
import type { Services } from "./services.ts";

export const ServicesContext = createContext<Services | null>(null);

export function useServices(): Services {
  const services = useContext(ServicesContext);
  if (!services) throw new Error("the page's services are missing");
  return services;
}

export type StoreTopic = Change["collection"];

// Per store, how many changes each collection has seen ("*": all of them). One listener counts
// them for every component, and it is registered before any component's own, so a component
// told of a change always reads the new count.
const changeCounts = new WeakMap<LocalStore, Map<string, number>>();

function countsOf(store: LocalStore): Map<string, number> {
  let counts = changeCounts.get(store);
  if (!counts) {
    const created = new Map<string, number>();
    store.subscribe(({ collection }) => {
      created.set(collection, (created.get(collection) ?? 0) + 1);
      created.set("*", (created.get("*") ?? 0) + 1);
    });
    changeCounts.set(store, (counts = created));
  }
  return counts;
}

/**
 * A number that grows with every change of the named collections (of any collection when none
 * are named); use it as a memo key. The names can change from one render to the next.
 */
export function useStoreVersion(collections?: readonly StoreTopic[]): number {
  const { store } = useServices();
  const counts = countsOf(store);
  const key = collections ? collections.join(",") : "*";
  const subscribe = useCallback(
    (notify: () => void) => {
      const wanted = key === "*" ? null : new Set(key.split(","));
      return store.subscribe(({ collection }) => {
        if (!wanted || collection === "all" || wanted.has(collection)) notify();
      });
    },
    [store, key],
  );
  const version = useCallback(() => {
    if (key === "*") return counts.get("*") ?? 0;
    let sum = counts.get("all") ?? 0;
    for (const name of key.split(",")) if (name !== "") sum += counts.get(name) ?? 0;
    return sum;
  }, [counts, key]);
  return useSyncExternalStore(subscribe, version);
}

/** Re-renders after every change of the store (or only of the named collections). */
export function useStore(collections?: readonly StoreTopic[]): LocalStore {
  useStoreVersion(collections);
  return useServices().store;
}

export function useReady(promise: Promise<unknown>): boolean {
  const [ready, setReady] = useState(false);
  useEffect(() => {
    let live = true;
    void promise.then(
      () => live && setReady(true),
      () => live && setReady(true),
    );
    return () => {
      live = false;
    };
  }, [promise]);
  return ready;
}

export interface AuthState {
  token: string;
  email: string;
  userId: string;
}

export function useAuth(): AuthState | null {
  const { pb } = useServices();
  const token = useSyncExternalStore(
    (listener) => pb.authStore.onChange(() => listener()),
    () => (pb.authStore.isValid ? pb.authStore.token : ""),
  );
  if (!token) return null;
  const record = pb.authStore.record;
  return { token, email: String(record?.email ?? ""), userId: String(record?.id ?? "") };
}

/** The sentence a sign-out left for the person, or none. */
export function useNotice(): string | null {
  const { notice } = useServices();
  return useSyncExternalStore(notice.subscribe, notice.get);
}

// One timer for every clock on the page, on whole seconds, so all of them turn together. A
// hidden page draws nothing: the timer stops while it is hidden and catches up when it shows.
const tick = { now: Date.now(), listeners: new Set<() => void>(), timer: null as ReturnType<typeof setTimeout> | null };

function pageHidden(): boolean {
  return typeof document !== "undefined" && document.visibilityState === "hidden";
}

function turn(): void {
  tick.now = Date.now();
  for (const listener of [...tick.listeners]) listener();
}

function scheduleTick(): void {
  if (pageHidden()) {
    tick.timer = null;
    return;
  }
  tick.timer = setTimeout(() => {
    turn();
    scheduleTick();
  }, 1000 - (Date.now() % 1000) + 2);
}

if (typeof document !== "undefined") {
  document.addEventListener("visibilitychange", () => {
    if (pageHidden() || tick.listeners.size === 0 || tick.timer !== null) return;
    turn();
    scheduleTick();
  });
}

/** Calls `listener` on every tick of the page's one-second clock; returns the function that stops it. */
export function subscribeTick(listener: () => void): () => void {
  tick.listeners.add(listener);
  if (tick.timer === null) {
    tick.now = Date.now();
    scheduleTick();
  }
  return () => {
    tick.listeners.delete(listener);
    if (tick.listeners.size === 0 && tick.timer !== null) {
      clearTimeout(tick.timer);
      tick.timer = null;
    }
  };
}

/**
 * What `select` makes of the current time, re-rendering only when that changes: a clock passes
 * its text, a list row its minutes. `select` must return a primitive (or a stable value).
 */
export function useTick<T>(select: (now: number) => T): T {
  return useSyncExternalStore(subscribeTick, () => select(currentTick()));
}

/** The time of the last tick; while no timer runs, kept within a second of now. */
export function currentTick(): number {
  if (tick.timer === null && Date.now() - tick.now >= 1000) tick.now = Date.now();
  return tick.now;
}

/** The current time, moving once a second. */
export function useNow(): number {
  return useTick((now) => now);
}

/** The session screen's composer, error and prompt. */
export function useSessionView(): SessionView {
  const { session } = useServices();
  return useSyncExternalStore(
    (listener) => session.subscribe(listener),
    () => session.getView(),
  );
}

/** The focus plan and its settings, following every change. */
export function useFocusPlan(): { plan: FocusPlan | null; settings: FocusSettings } {
  const { focus } = useServices();
  const plan = useSyncExternalStore(
    (listener) => focus.subscribe(listener),
    () => focus.getPlan(),
  );
  const settings = useSyncExternalStore(
    (listener) => focus.subscribe(listener),
    () => focus.getSettings(),
  );
  return { plan, settings };
}
