import type { Clock } from "./clock.ts";
import { Collection } from "./collection.ts";
import { EntryIndex } from "./entry-index.ts";
import { isObject } from "./fields.ts";
import type { KeyValueStorage } from "./kv-storage.ts";
import { Outbox, type OpAction, type OpCollection } from "./outbox.ts";
import {
  COLLECTIONS,
  defaultProfile,
  overlayProfile,
  plain,
  READERS,
  readMeta,
  type Client,
  type CollectionName,
  type ExpandedProject,
  type ExpandedTimeEntry,
  type Meta,
  type Profile,
  type Project,
  type RecordOf,
  type Task,
  type TimeEntry,
} from "./records.ts";

export const STORAGE_PREFIX = "nimbic.local.v1.";
export const WRITE_DELAY_MS = 150;
/** Records whose stored text is prepared per slice of idle time after loading. */
const WARM_SLICE = 2000;
/** The preparing waits this long after loading, so the page's first screen is drawn first. */
const WARM_DELAY_MS = 1000;

export type ValueName = CollectionName | "outbox" | "profile" | "meta";
export const VALUE_NAMES: readonly ValueName[] = [...COLLECTIONS, "outbox", "profile", "meta"];

/** What changed: a collection, "users" for the profile, or "all" after loading and after a reset. */
export interface Change {
  collection: CollectionName | "users" | "all";
}
export type ChangeListener = (change: Change) => void;

function parseJson(text: string | null): unknown {
  if (text === null) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (a instanceof Date && b instanceof Date) return a.getTime() === b.getTime();
  if (typeof a === "object" && typeof b === "object" && a !== null && b !== null) return JSON.stringify(a) === JSON.stringify(b);
  return false;
}

/** The fields of `next` that differ from `old`, leaving out `updated`. */
export function changedFields<T extends object>(old: T, next: T): Record<string, unknown> {
  const changed: Record<string, unknown> = {};
  for (const key of Object.keys(next) as Array<keyof T & string>) {
    if (key === "updated") continue;
    if (!sameValue(old[key], next[key])) changed[key] = next[key];
  }
  return changed;
}

/**
 * The store's state and machinery shared by the collection operations: the records, the outbox,
 * the profile and meta, change notification and the write-behind chain.
 */
export class StoreCore {
  readonly entryIndex = new EntryIndex();
  readonly clients = new Collection<Client>("clients");
  readonly projects = new Collection<Project>("projects");
  readonly timeEntries = new Collection<TimeEntry>("time_entries", this.entryIndex);
  readonly tasks = new Collection<Task>("tasks");
  readonly outbox = new Outbox();
  profile: Profile = defaultProfile();
  meta: Meta | null = null;
  readonly ready: Promise<void>;
  private loaded = false;
  private listeners = new Set<ChangeListener>();
  private marks = new Set<ValueName>();
  private timer: { handle: unknown } | null = null;
  private chain: Promise<void>;
  private depth = 0;
  private touched = new Set<Change["collection"]>();

  constructor(
    readonly source: string,
    private readonly storage: KeyValueStorage,
    readonly clock: Clock,
  ) {
    this.entryIndex.attach(() => this.timeEntries.values());
    this.ready = this.load();
    // Nothing is written before loading ends, so an early edit never overwrites stored data.
    this.chain = this.ready.catch(() => undefined);
  }

  now(): Date {
    return new Date(this.clock.now());
  }

  collection<C extends CollectionName>(name: C): Collection<RecordOf[C]> {
    const collections = { clients: this.clients, projects: this.projects, time_entries: this.timeEntries, tasks: this.tasks };
    return collections[name] as unknown as Collection<RecordOf[C]>;
  }

  subscribe(listener: ChangeListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Runs one operation; listeners hear of each collection it touched once it has finished. */
  change<T>(operation: () => T): T {
    this.depth++;
    try {
      return operation();
    } finally {
      if (--this.depth === 0) this.emit();
    }
  }

  touch(name: CollectionName | "users"): void {
    this.touched.add(name);
    this.mark(name === "users" ? "profile" : name);
  }

  queue(collection: OpCollection, id: string, action: OpAction, data: object): void {
    this.outbox.queue(collection, id, action, plain(data), this.clock.now());
    this.mark("outbox");
  }

  create<C extends CollectionName>(name: C, record: RecordOf[C]): RecordOf[C] {
    this.collection(name).put(record);
    this.touch(name);
    this.queue(name, record.id, "create", record);
    return record;
  }

  /** Saves `next` over `old` and queues the fields that changed. */
  update<C extends CollectionName>(name: C, old: RecordOf[C], next: RecordOf[C]): RecordOf[C] {
    this.collection(name).put(next);
    this.touch(name);
    const changed = changedFields(old, next);
    if (Object.keys(changed).length > 0) this.queue(name, next.id, "update", changed);
    return next;
  }

  remove(name: CollectionName, id: string): void {
    if (this.collection(name).delete(id) === undefined) return;
    this.touch(name);
    this.queue(name, id, "delete", {});
  }

  expandProject(project: Project): ExpandedProject {
    const client = project.client ? this.clients.get(project.client) : undefined;
    return client ? { ...project, expand: { client } } : project;
  }

  expandEntry(entry: TimeEntry): ExpandedTimeEntry {
    const project = entry.project ? this.projects.get(entry.project) : undefined;
    return project ? { ...entry, expand: { project: this.expandProject(project) } } : entry;
  }

  mark(name: ValueName): void {
    this.marks.add(name);
    if (this.timer) return;
    const timer: { handle: unknown } = { handle: null };
    timer.handle = this.clock.setTimeout(() => {
      if (this.timer === timer) {
        this.timer = null;
        void this.writeMarked();
      }
    }, WRITE_DELAY_MS);
    this.timer = timer;
  }

  /** Writes every changed value now and waits for every write queued so far. */
  async flush(): Promise<void> {
    this.cancelTimer();
    await this.writeMarked();
  }

  /** Empties the store and its storage. */
  async reset(): Promise<void> {
    if (!this.loaded) await this.ready;
    this.change(() => {
      this.cancelTimer();
      this.marks.clear();
      for (const name of COLLECTIONS) this.collection(name).clear();
      this.outbox.clear();
      this.profile = defaultProfile();
      this.meta = null;
      this.chain = this.chain.then(async () => {
        await Promise.all(VALUE_NAMES.map((name) => this.storage.remove(STORAGE_PREFIX + name).catch(() => undefined)));
      });
      this.touched.add("all");
    });
    await this.chain;
  }

  private cancelTimer(): void {
    if (!this.timer) return;
    this.clock.clearTimeout(this.timer.handle);
    this.timer = null;
  }

  private writeMarked(): Promise<void> {
    const names = [...this.marks];
    this.marks.clear();
    if (names.length > 0) {
      this.chain = this.chain.then(async () => {
        for (const name of names) {
          // A failed write is dropped; the next change of the value writes it again.
          await this.storage.set(STORAGE_PREFIX + name, this.serialize(name)).catch(() => undefined);
        }
      });
    }
    return this.chain;
  }

  private serialize(name: ValueName): string {
    switch (name) {
      case "outbox":
        return JSON.stringify(this.outbox.toStored());
      case "profile":
        return JSON.stringify(this.profile);
      case "meta":
        return JSON.stringify(this.meta);
      default:
        return this.collection(name).serialize();
    }
  }

  private emit(): void {
    const touched = [...this.touched];
    this.touched.clear();
    for (const collection of touched) {
      for (const listener of [...this.listeners]) {
        try {
          listener({ collection });
        } catch (error) {
          console.error("[store] a change listener failed:", error);
        }
      }
    }
  }

  private async load(): Promise<void> {
    const texts = await Promise.all(
      VALUE_NAMES.map((name) => this.storage.get(STORAGE_PREFIX + name).catch(() => null)),
    );
    const stored = new Map(VALUE_NAMES.map((name, i) => [name, parseJson(texts[i] ?? null)]));
    this.change(() => {
      for (const name of COLLECTIONS) this.loadCollection(name, stored.get(name));
      const early = this.outbox.list();
      this.outbox.load(stored.get("outbox"));
      for (const op of early) this.outbox.queue(op.collection, op.id, op.action, { ...op.data }, op.at);
      const profile = stored.get("profile");
      this.profile = isObject(profile) ? overlayProfile(defaultProfile(), profile) : this.profile;
      this.meta = readMeta(stored.get("meta")) ?? this.meta;
      this.loaded = true;
      this.touched.clear();
      this.touched.add("all");
    });
    this.warmAfterLoad();
  }

  /** Serializes the loaded records a slice at a time, between the page's own work. */
  private warmAfterLoad(): void {
    let index = 0;
    const step = () => {
      while (index < COLLECTIONS.length && !this.collection(COLLECTIONS[index]!).warm(WARM_SLICE)) index++;
      if (index < COLLECTIONS.length) this.clock.setTimeout(step, 0);
    };
    if (this.hasRecords()) this.clock.setTimeout(step, WARM_DELAY_MS);
  }

  private hasRecords(): boolean {
    return COLLECTIONS.some((name) => this.collection(name).size > 0);
  }

  private loadCollection<C extends CollectionName>(name: C, value: unknown): void {
    const collection = this.collection(name);
    // Records made before loading finished stay, over the stored ones.
    const early = collection.all();
    collection.clear();
    const read = READERS[name];
    if (Array.isArray(value)) {
      for (const raw of value) {
        if (!isObject(raw)) continue;
        const record = read(raw);
        if (record.id !== "") collection.put(record);
      }
    }
    for (const record of early) collection.put(record);
  }
}
