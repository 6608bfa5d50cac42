// React bindings to the store, the sign-in state and the sync status.
import type { LocalStore } from "@wrenfield/domain";
import { createContext, useContext, useEffect, useState, useSyncExternalStore } from "react";
import type { Services } from "./services.ts";

export const ServicesContext = createContext<Services | null>(null);

export function useServices(): Services {
  const services = useContext(ServicesContext);
  if (!services) throw new Error("the page's services are missing");
  return services;
}

/** Re-renders after every change of the store (or only of the named collections). */
export function useStore(collections?: string[]): LocalStore {
  const { store } = useServices();
  const [, setVersion] = useState(0);
  useEffect(
    () =>
      store.subscribe(({ collection }) => {
        if (!collections || collection === "all" || collections.includes(collection)) setVersion((v) => v + 1);
      }),
    [store],
  );
  return store;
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

/** The current time, moving once a second. */
export function useNow(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, []);
  return now;
}
