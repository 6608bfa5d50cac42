// Keeps the window's sign-in and the shell's the same, whichever side signs in, refreshes or leaves.
import type PocketBase from "pocketbase";
import { BaseAuthStore, type ClientResponseError } from "pocketbase";
import { desktopListen } from "./bridge.ts";
import { desktopSessionClear, desktopSessionGet, desktopSessionSet } from "./commands.ts";
import type { WindowSession } from "./contract.ts";

export const HANDSHAKE_MS = 1500;

export interface HandoffOptions {
  pb: PocketBase;
  storeReady: Promise<unknown>;
  /** The page's own sign-out: sends what waits, then clears the session and the store. */
  signOut(): Promise<void>;
  handshakeMs?: number;
}

/** Where the SDK's default store keeps the session in the page's local storage. */
const SDK_STORAGE_KEY = "pocketbase_auth";

/**
 * The desktop page's auth store: the session in memory only, handed over by the shell at every
 * load, since the keyring is the one place it is kept. A session an earlier version left in the
 * page's local storage is removed.
 */
export function desktopAuthStore(): BaseAuthStore {
  try {
    globalThis.localStorage?.removeItem(SDK_STORAGE_KEY);
  } catch {
    // Storage blocked for the page: nothing can have been left there either.
  }
  return new BaseAuthStore();
}

/**
 * Saves a differing session, or signs the page out on null; true when the page's auth store
 * changes (a sign-out changes it once what was waiting has been sent).
 */
export function adopt(pb: PocketBase, payload: WindowSession | null, signOut: () => Promise<void>): boolean {
  if (payload) {
    if (payload.token === pb.authStore.token) return false;
    pb.authStore.save(payload.token, payload.record as never);
    return true;
  }
  if (!pb.authStore.token) return false;
  void signOut();
  return true;
}

function keepsSession(error: unknown): boolean {
  const failure = error as Partial<ClientResponseError>;
  if (!failure.status) return true;
  return failure.status === 403 && JSON.stringify(failure.response ?? {}).includes("auth/unverified");
}

const currentUser = (pb: PocketBase) => (pb.authStore.isValid ? ((pb.authStore.record?.id as string | undefined) ?? null) : null);

/** Runs the handshake; resolves once the page's authentication state counts as initialised. */
export async function startHandoff({ pb, storeReady, signOut, handshakeMs = HANDSHAKE_MS }: HandoffOptions): Promise<void> {
  const onSession = (payload: WindowSession | null) => {
    if (adopt(pb, payload, signOut) && payload) pb.collection("users").authRefresh().catch(() => undefined);
  };
  const subscribe = () => {
    void desktopListen<WindowSession | null>("desktop-session", onSession);
    pb.authStore.onChange((token, record) => {
      const call = token && record ? desktopSessionSet(token, record) : desktopSessionClear();
      call.catch(() => undefined);
    });
  };

  const answer = desktopSessionGet();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<"late">((resolve) => (timer = setTimeout(() => resolve("late"), handshakeMs)));
  const first = await Promise.race([answer.then((value) => ({ value }), () => ({ failed: true as const })), late]);
  clearTimeout(timer);
  if (first === "late") {
    const remembered = currentUser(pb);
    void answer
      .then((value) => {
        const now = currentUser(pb);
        if (now !== null && now !== remembered) {
          desktopSessionSet(pb.authStore.token, pb.authStore.record ?? {}).catch(() => undefined);
        } else {
          onSession(value);
        }
      })
      .catch(() => undefined)
      .finally(subscribe);
  } else {
    if ("value" in first) adopt(pb, first.value, signOut);
    subscribe();
  }

  await storeReady;
  if (pb.authStore.isValid) {
    try {
      await pb.collection("users").authRefresh();
    } catch (error) {
      if (!keepsSession(error)) pb.authStore.clear();
    }
  }
}
