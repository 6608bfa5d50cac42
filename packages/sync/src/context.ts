import type { CollectionName, LocalStore, OpCollection } from "@wrenfield/domain";
import type PocketBase from "pocketbase";
import type { SyncStatus } from "./status.ts";

/** Push order: records before the records that point at them, the profile last. */
export const PUSH_ORDER: readonly OpCollection[] = ["clients", "projects", "tasks", "time_entries", "users"];
/** The collections pulled, pruned and watched, in that order. */
export const PULL_ORDER: readonly CollectionName[] = ["clients", "projects", "time_entries", "tasks"];

/** What one sync step needs: the account it works for and the engine's shared pieces. */
export interface SyncContext {
  readonly store: LocalStore;
  readonly pb: PocketBase;
  readonly userId: string;
  /** False once the engine was destroyed or the user changed: stop before touching the store. */
  current(): boolean;
  setStatus(patch: Partial<SyncStatus>): void;
  /** Runs the engine's own store writes so that they do not ask for another sync. */
  quietly<T>(write: () => T): T;
}

/** Background requests must not cancel each other (the client cancels a pending request with the same key). */
export const BACKGROUND = { requestKey: null } as const;
