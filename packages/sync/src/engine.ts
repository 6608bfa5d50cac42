import type { CollectionName, LocalStore } from "@wrenfield/domain";
import type PocketBase from "pocketbase";
import type { RecordSubscription } from "pocketbase";
import { BACKGROUND, type SyncContext } from "./context.ts";
import { statusOf } from "./failures.ts";
import { reconcileProfile } from "./profile.ts";
import { prune, pull } from "./pull.ts";
import { push } from "./push.ts";
import { watchCollections, type Watch } from "./realtime.ts";
import { StatusBox, type StatusListener, type SyncStatus } from "./status.ts";

export const HEARTBEAT_MS = 120_000;
/** How long a sign-out waits for the changes still queued to reach the server. */
export const SIGN_OUT_PUSH_MS = 10_000;
/** The wait before each retry after a failed sync; the last one repeats. */
export const RETRY_DELAYS_MS: readonly number[] = [5_000, 15_000, 60_000];

export interface SyncEngineOptions {
  store: LocalStore;
  /** The page's client; the engine follows its auth store. */
  pb: PocketBase;
}

type Timer = ReturnType<typeof setTimeout>;

/** What a sign-out did with the changes that were waiting. */
export interface SignOutResult {
  /** The account's e-mail, "" when nobody was signed in. */
  email: string;
  /** Operations the server could not take, kept for the account's next sign-in. */
  parked: number;
}

const within = <T>(promise: Promise<T>, ms: number): Promise<T | "late"> =>
  new Promise((resolve) => {
    const timer = setTimeout(() => resolve("late"), ms);
    void promise.finally(() => clearTimeout(timer)).then(resolve, () => resolve("late"));
  });

/** Keeps the local store and the signed-in user's records on the server in step. */
export class SyncEngine {
  private readonly store: LocalStore;
  private readonly pb: PocketBase;
  private readonly status = new StatusBox();
  private readonly refusedCreates = new Set<string>();
  private readonly stopFollowing: () => void;
  private readonly stopCounting: () => void;
  /** The account being synced, or null in local mode. */
  private userId: string | null = null;
  /** Bumped whenever the account changes, so work started for the old one stops. */
  private epoch = 0;
  private destroyed = false;
  private entered = false;
  private stopListening: (() => void) | null = null;
  private heartbeat: ReturnType<typeof setInterval> | null = null;
  private retryTimer: Timer | null = null;
  private retries = 0;
  private running: Promise<void> | null = null;
  private again: { full: boolean } | null = null;
  private watch: Watch | null = null;
  private watching: Promise<void> | null = null;
  private entering: Promise<void> | null = null;
  private quiet = 0;

  constructor({ store, pb }: SyncEngineOptions) {
    this.store = store;
    this.pb = pb;
    this.stopCounting = store.subscribe(() => this.status.set({ pendingOps: store.pendingCount() }));
    this.stopFollowing = pb.authStore.onChange(() => this.follow());
    void store.ready.then(() => this.status.set({ pendingOps: store.pendingCount() }));
    this.follow();
  }

  getSnapshot = (): SyncStatus => this.status.get();

  subscribe = (listener: StatusListener): (() => void) => this.status.subscribe(listener);

  /** Window focus, network back, page visible: watch again if that was lost, then a full sync. */
  async resume(): Promise<void> {
    this.follow();
    if (!this.entered) return;
    if (!this.watch) void this.startWatching(this.epoch);
    await this.request(true);
  }

  async syncNow(): Promise<void> {
    await this.request(false);
  }

  /**
   * Leaves the account as a sign-out from any side must: the changes still queued are pushed while
   * the server answers (for at most `pushWithinMs`), what cannot go is kept for this account and
   * sent at its next sign-in, then the session is cleared and the store emptied, so that local
   * mode starts from nothing of the account's.
   */
  async signOut(pushWithinMs = SIGN_OUT_PUSH_MS): Promise<SignOutResult> {
    const email = this.pb.authStore.isValid ? String(this.pb.authStore.record?.email ?? "") : "";
    const deadline = Date.now() + pushWithinMs;
    if (this.userId !== null && (await within(this.entering ?? Promise.resolve(), pushWithinMs)) !== "late" && this.entered) {
      if (this.store.pendingCount() > 0) await within(this.request(false), Math.max(0, deadline - Date.now()));
    }
    await this.store.ready;
    const parked = await this.store.sync.park(this.store.sync.getMeta().accountId);
    this.pb.authStore.clear();
    await this.store.reset();
    return { email, parked };
  }

  /** Resolves once entering an account and every sync asked for so far have finished. */
  async settled(): Promise<void> {
    await this.entering;
    while (this.running) await this.running;
  }

  destroy(): void {
    if (this.destroyed) return;
    this.leave();
    this.destroyed = true;
    this.epoch++;
    this.stopFollowing();
    this.stopCounting();
    this.status.clear();
  }

  private follow(): void {
    if (this.destroyed) return;
    const auth = this.pb.authStore;
    const user = auth.isValid ? ((auth.record?.id as string | undefined) ?? null) : null;
    if (user === this.userId) return;
    this.leave();
    this.userId = user;
    this.epoch++;
    if (user) this.entering = this.enter(user, this.epoch);
  }

  private isCurrent(epoch: number): boolean {
    return !this.destroyed && epoch === this.epoch;
  }

  private async enter(userId: string, epoch: number): Promise<void> {
    await this.store.ready;
    if (!this.isCurrent(epoch)) return;
    const meta = this.store.sync.getMeta();
    if (meta.accountId !== userId) {
      // Data made without an account goes up into this one; another account's data never does,
      // and what it had not sent waits for its own next sign-in.
      if (meta.accountId === "") this.store.sync.queueAll();
      else {
        await this.store.sync.park(meta.accountId);
        await this.store.reset();
        if (!this.isCurrent(epoch)) return;
      }
      this.store.sync.setMeta({ accountId: userId, cursors: {}, profileSynced: false });
    }
    await this.store.sync.unpark(userId);
    if (!this.isCurrent(epoch)) return;
    this.entered = true;
    this.status.set({ mode: "account", error: null, pendingOps: this.store.pendingCount() });
    void this.startWatching(epoch);
    this.stopListening = this.store.subscribe(({ collection }) => {
      if (collection !== "all" && this.quiet === 0 && this.store.pendingCount() > 0) void this.request(false);
    });
    this.heartbeat = setInterval(() => void this.request(false), HEARTBEAT_MS);
    await this.request(true);
  }

  private leave(): void {
    if (this.userId === null) return;
    this.entered = false;
    this.refusedCreates.clear();
    void this.watch?.stop();
    this.watch = null;
    this.watching = null;
    this.stopListening?.();
    this.stopListening = null;
    if (this.heartbeat !== null) clearInterval(this.heartbeat);
    this.heartbeat = null;
    this.cancelRetry();
    this.retries = 0;
    this.again = null;
    this.status.set({ mode: "local", connected: false, syncing: false, error: null });
  }

  private startWatching(epoch: number): Promise<void> {
    this.watching ??= watchCollections(
      this.pb,
      (collection, event) => this.onRealtime(collection, event),
      // Events sent while the stream was down are lost; the records they named are pulled.
      () => void this.request(false),
    ).then(async (watch) => {
      if (!this.isCurrent(epoch)) {
        await watch?.stop();
        return;
      }
      this.watching = null;
      this.watch = watch;
      this.status.set({ connected: watch !== null });
    });
    return this.watching;
  }

  private onRealtime(collection: CollectionName, event: RecordSubscription<Record<string, unknown>>): void {
    const id = event.record?.id;
    if (!this.entered || typeof id !== "string") return;
    // The local change still on its way wins; the server's copy comes back with the next pull.
    if (this.store.sync.hasPending(collection, id)) return;
    this.quietly(() => {
      if (event.action === "delete") this.store.sync.removeServerRecord(collection, id);
      else this.store.sync.applyServerRecord(collection, event.record);
    });
    this.status.set({ lastSyncedAt: Date.now() });
  }

  /** One sync at a time: a request during a sync runs one more when it ends. */
  private request(full: boolean): Promise<void> {
    // A token that ran out since the last look leaves the account before anything is sent with it.
    this.follow();
    if (!this.entered) return Promise.resolve();
    if (this.running) {
      // A full request is not downgraded: it carries the user check and the prune.
      this.again = { full: full || (this.again?.full ?? false) };
      return this.running;
    }
    this.running = (async () => {
      let next: { full: boolean } | null = { full };
      while (next && this.entered) {
        this.again = null;
        await this.sync(next.full, this.epoch);
        next = this.again;
      }
    })().finally(() => {
      this.running = null;
    });
    return this.running;
  }

  private async sync(full: boolean, epoch: number): Promise<void> {
    const userId = this.userId;
    if (userId === null) return;
    const ctx: SyncContext = {
      store: this.store,
      pb: this.pb,
      userId,
      current: () => this.isCurrent(epoch),
      setStatus: (patch) => {
        if (this.isCurrent(epoch)) this.status.set({ ...patch, pendingOps: this.store.pendingCount() });
      },
      quietly: (write) => this.quietly(write),
    };
    ctx.setStatus({ syncing: true });
    await this.store.ready;
    let userConfirmed = false;
    if (full) {
      const presence = await this.checkUser(ctx);
      if (!ctx.current()) return;
      if (presence === "gone") {
        this.pb.authStore.clear();
        return;
      }
      userConfirmed = presence === "present";
    }
    if (ctx.current() && !this.store.sync.getMeta().profileSynced) await reconcileProfile(ctx);
    const pushResult = await push(ctx, this.refusedCreates, full);
    const pushed = pushResult.finished;
    const pulled = pushed && (await pull(ctx));
    // Prune only on the server's word that this user is there: a guest's empty lists would empty the store.
    if (pushed && pulled && full && userConfirmed) await prune(ctx);
    if (!ctx.current()) return;
    if (pushed && pulled) {
      this.retries = 0;
      this.cancelRetry();
      // A refusal stays on show while its create waits for a full sync.
      if (!pushResult.refusals && this.refusedCreates.size === 0) ctx.setStatus({ error: null });
    } else this.scheduleRetry();
    ctx.setStatus({ syncing: false });
  }

  private async checkUser(ctx: SyncContext): Promise<"present" | "gone" | "unknown"> {
    try {
      await this.pb.collection("users").getOne(ctx.userId, { ...BACKGROUND, fields: "id" });
      return "present";
    } catch (error) {
      const status = statusOf(error);
      return status === 401 || status === 404 ? "gone" : "unknown";
    }
  }

  private scheduleRetry(): void {
    if (this.retryTimer !== null) return;
    const delay = RETRY_DELAYS_MS[Math.min(this.retries, RETRY_DELAYS_MS.length - 1)]!;
    this.retries++;
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      void this.request(false);
    }, delay);
  }

  private cancelRetry(): void {
    if (this.retryTimer !== null) clearTimeout(this.retryTimer);
    this.retryTimer = null;
  }

  private quietly<T>(write: () => T): T {
    this.quiet++;
    try {
      return write();
    } finally {
      this.quiet--;
    }
  }
}
