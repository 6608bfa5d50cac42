import type { CollectionName } from "@wrenfield/domain";
import type PocketBase from "pocketbase";
import type { RecordSubscription, UnsubscribeFunc } from "pocketbase";
import { PULL_ORDER } from "./context.ts";

export type RealtimeHandler = (collection: CollectionName, event: RecordSubscription<Record<string, unknown>>) => void;

/** Subscriptions to every record of the synced collections; `stop` ends them. */
export interface Watch {
  stop(): Promise<void>;
}

/**
 * Subscribes to every synced collection, or to none when the server cannot be watched.
 * `onReconnect` runs each time the client has connected again and resubscribed, so that what
 * changed while the stream was down can be pulled.
 */
export async function watchCollections(pb: PocketBase, onEvent: RealtimeHandler, onReconnect: () => void): Promise<Watch | null> {
  const unsubscribers: UnsubscribeFunc[] = [];
  const stop = async () => {
    await Promise.all(unsubscribers.splice(0).map((unsubscribe) => unsubscribe().catch(() => undefined)));
  };
  try {
    for (const collection of PULL_ORDER) {
      unsubscribers.push(await pb.collection(collection).subscribe<Record<string, unknown>>("*", (event) => onEvent(collection, event)));
    }
    // Subscribed while connected, so the client calls it only after later connects.
    unsubscribers.push(await pb.realtime.subscribe("PB_CONNECT", onReconnect));
    return { stop };
  } catch {
    await stop();
    // A subscription whose connection failed stays registered in the client without an unsubscribe: drop it too.
    await Promise.all(PULL_ORDER.map((collection) => pb.collection(collection).unsubscribe("*").catch(() => undefined)));
    await pb.realtime.unsubscribe("PB_CONNECT").catch(() => undefined);
    return null;
  }
}
