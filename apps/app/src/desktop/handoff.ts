// Keeps the window's sign-in and the shell's the same, whichever side signs in, refreshes or leaves.
import type PocketBase from "pocketbase";
import type { ClientResponseError } from "pocketbase";
import { desktopListen } from "./bridge.ts";
import { desktopSessionClear, desktopSessionGet, desktopSessionSet } from "./commands.ts";
import type { WindowSession } from "./contract.ts";

export const HANDSHAKE_MS = 1500;

export interface HandoffOptions {
  pb: PocketBase;
  storeReady: Promise<unknown>;
  handshakeMs?: number;
}

/** Saves a differing session, or clears on null; true when the page's auth store changed. */
export function adopt(pb: PocketBase, payload: WindowSession | null): boolean {
  if (payload) {
    if (payload.token === pb.authStore.token) return false;
    pb.authStore.save(payload.token, payload.record as never);
    return true;
  }
  if (!pb.authStore.token) return false;
  pb.authStore.clear();
  return true;
}

function keepsSession(error: unknown): boolean {
  const failure = error as Partial<ClientResponseError>;
  if (!failure.status) return true;
  return failure.status === 403 && JSON.stringify(failure.response ?? {}).includes("auth/unverified");
}

const currentUser = (pb: PocketBase) => (pb.authStore.isValid ? ((pb.authStore.record?.id as string | undefined) ?? null) : null);

/** Runs the handshake; resolves once the page's authentication state counts as initialised. */
export async function startHandoff({ pb, storeReady, handshakeMs = HANDSHAKE_MS }: HandoffOptions): Promise<void> {
  const onSession = (payload: WindowSession | null) => {
    if (adopt(pb, payload) && payload) pb.collection("users").authRefresh().catch(() => undefined);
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
    if ("value" in first) adopt(pb, first.value);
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
