export interface SyncStatus {
  readonly mode: "local" | "account";
  readonly online: boolean;
  /** Realtime watching is set up. */
  readonly connected: boolean;
  readonly pendingOps: number;
  readonly syncing: boolean;
  /** Milliseconds since the epoch. */
  readonly lastSyncedAt: number | null;
  readonly error: string | null;
}

export type StatusListener = (status: SyncStatus) => void;

export const INITIAL_STATUS: SyncStatus = {
  mode: "local",
  online: true,
  connected: false,
  pendingOps: 0,
  syncing: false,
  lastSyncedAt: null,
  error: null,
};

/** The status as one immutable value, replaced (and announced) only when something in it changes. */
export class StatusBox {
  private value: SyncStatus = INITIAL_STATUS;
  private readonly listeners = new Set<StatusListener>();

  get(): SyncStatus {
    return this.value;
  }

  set(patch: Partial<SyncStatus>): void {
    const keys = Object.keys(patch) as Array<keyof SyncStatus>;
    if (keys.every((key) => patch[key] === this.value[key])) return;
    this.value = { ...this.value, ...patch };
    for (const listener of [...this.listeners]) listener(this.value);
  }

  subscribe(listener: StatusListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  clear(): void {
    this.listeners.clear();
  }
}
