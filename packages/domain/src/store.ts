import { Clients } from "./clients.ts";
import { systemClock, type Clock } from "./clock.ts";
import type { KeyValueStorage } from "./kv-storage.ts";
import { createPageStorage } from "./page-storage.ts";
import { Projects } from "./projects.ts";
import { overlayProfile, plain, type Profile } from "./records.ts";
import { StoreCore, changedFields, type ChangeListener } from "./store-core.ts";
import { SyncAccess } from "./sync-access.ts";
import { Tasks, type TagCount } from "./tasks.ts";
import { TimeEntries } from "./time-entries.ts";

export interface StoreOptions {
  /** The label new entries carry in `source`: "desktop" inside the desktop program, "web" in a browser. */
  source?: string;
  /** Where the store keeps its values; the page's indexed database (local storage as fallback) by default. */
  storage?: KeyValueStorage;
  clock?: Clock;
}

export type ProfileChanges = Partial<Profile>;

class ProfileAccess {
  constructor(private readonly core: StoreCore) {}

  get(): Profile {
    return this.core.profile;
  }

  /** Merges the changes into the profile and queues them for the user's record. */
  update(changes: ProfileChanges): Profile {
    const old = this.core.profile;
    const next = overlayProfile(old, plain(changes));
    this.core.change(() => {
      this.core.profile = next;
      this.core.touch("users");
      const changed = changedFields(old, next);
      if (Object.keys(changed).length > 0) this.core.queue("users", "me", "update", changed);
    });
    return next;
  }
}

/** The web application's local-first store: every read is served from memory, every edit lands here first. */
export class LocalStore {
  /** Completes once the stored values have been loaded; until then the collections are empty. */
  readonly ready: Promise<void>;
  readonly source: string;
  readonly clients: Clients;
  readonly projects: Projects;
  readonly timeEntries: TimeEntries;
  readonly tasks: Tasks;
  readonly tags: { list(): TagCount[] };
  readonly profile: ProfileAccess;
  /** For the sync engine only. */
  readonly sync: SyncAccess;
  private readonly core: StoreCore;

  constructor(options: StoreOptions = {}) {
    this.source = options.source ?? "web";
    this.core = new StoreCore(this.source, options.storage ?? createPageStorage(), options.clock ?? systemClock);
    this.ready = this.core.ready;
    this.clients = new Clients(this.core);
    this.projects = new Projects(this.core);
    this.timeEntries = new TimeEntries(this.core);
    this.tasks = new Tasks(this.core);
    this.tags = { list: () => this.tasks.tags() };
    this.profile = new ProfileAccess(this.core);
    this.sync = new SyncAccess(this.core);
  }

  /** The listener hears of every change, synchronously; returns the function that stops it. */
  subscribe(listener: ChangeListener): () => void {
    return this.core.subscribe(listener);
  }

  hasData(): boolean {
    const core = this.core;
    return core.clients.size + core.projects.size + core.timeEntries.size + core.tasks.size > 0;
  }

  pendingCount(): number {
    return this.core.outbox.size;
  }

  /**
   * Writes every change now, with the older version's copy of the data; the page calls it when it
   * is hidden, unloaded or about to quit.
   */
  flush(): Promise<void> {
    return this.core.flush();
  }

  /** Settles once every change made so far is stored, without hurrying the write-behind. */
  settled(): Promise<void> {
    return this.core.settled();
  }

  /** Empties the store and its storage (on sign-out). */
  reset(): Promise<void> {
    return this.core.reset();
  }
}

export function createStore(options: StoreOptions = {}): LocalStore {
  return new LocalStore(options);
}
