import type { CollectionName } from "@wrenfield/domain";
import type PocketBase from "pocketbase";
import type { RecordSubscription, UnsubscribeFunc } from "pocketbase";
import { PULL_ORDER } from "./context.ts";

export type RealtimeHandler = (collection: CollectionName, event: RecordSubscription<Record<string, unknown>>) => void;

/** The engine's realtime subscriptions: every record of the synced collections. */
export class RealtimeWatch {
  private unsubscribers: UnsubscribeFunc[] = [];

  constructor(
    private readonly pb: PocketBase,
    private readonly onEvent: RealtimeHandler,
  ) {}

  get active(): boolean {
    return this.unsubscribers.length > 0;
  }

  /** Subscribes to every collection; on failure nothing stays subscribed. */
  async start(): Promise<boolean> {
    try {
      for (const collection of PULL_ORDER) {
        const unsubscribe = await this.pb.collection(collection).subscribe<Record<string, unknown>>("*", (event) => this.onEvent(collection, event));
        this.unsubscribers.push(unsubscribe);
      }
      return true;
    } catch {
      this.unsubscribers = [];
      // A subscription whose connection failed stays registered in the client: drop it too.
      await Promise.all(PULL_ORDER.map((collection) => this.pb.collection(collection).unsubscribe("*").catch(() => undefined)));
      return false;
    }
  }

  async stop(): Promise<void> {
    const unsubscribers = this.unsubscribers;
    this.unsubscribers = [];
    await Promise.all(unsubscribers.map((unsubscribe) => unsubscribe().catch(() => undefined)));
  }
}
