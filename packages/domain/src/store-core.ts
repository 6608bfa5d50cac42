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
import { FORMAT, PAGES_PREFIX, pageKey, parsePageKey, readRecordPage, readState, recordPageText, STATE_KEY, type PagedName, type StoredState } from "./stored-format.ts";
import { copyIsOurs, newStamp, parseJson, readCopy, readSmallValues, smallValueTexts, STORAGE_PREFIX, V1_KEYS, type ValueName } from "./v1-copy.ts";

export { STORAGE_PREFIX, type ValueName };
export const WRITE_DELAY_MS = 150;
/**
 * While every collection a write touches holds at most this many records, the older version's
 * copy is rewritten with the write; beyond, only when the page is hidden or quits (`flush`).
 */
export const COPY_WITH_EVERY_WRITE = 2000;
/** Pages of the copy prepared between two turns of the page's thread. */
const COPY_PAGES_PER_SLICE = 10;
/** Loaded pages whose records are noted by id per turn of the page's thread. */
const INDEXED_PAGES_PER_TURN = 20;
/** Pages written per batch when the older version's values become pages. */
const MIGRATION_PAGES_PER_BATCH = 8;

/** What changed: a collection, "users" for the profile, or "all" after loading and after a reset. */
export interface Change {
  collection: CollectionName | "users" | "all";
}
export type ChangeListener = (change: Change) => void;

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
 * Lets the page's thread take its other work (input, painting) before going on. A message, not a
 * timer: timers of a hidden or unloading page may wait long.
 */
function nextTurn(): Promise<void> {
  if (typeof MessageChannel === "undefined") return Promise.resolve();
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

interface PendingTimer {
  handle: unknown;
  /** Settles once a write that started after the timer was set has finished. */
  written: (write: Promise<void>) => void;
  done: Promise<void>;
}

/**
 * The store's state and machinery shared by the collection operations: the records, the outbox,
 * the profile and meta, change notification, loading, and the write-behind chain that stores the
 * changed pages (and the older version's copy, see v1-copy.ts).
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
  private timer: PendingTimer | null = null;
  private chain: Promise<void>;
  private depth = 0;
  private touched = new Set<Change["collection"]>();
  /** Something changed since the last write. */
  private changed = false;
  /** The older version's small values miss a change (its collections keep their own flags). */
  private copyBehind = false;
  /** The stamp of the copy as stored; null before this version first wrote it. */
  private copyStamp: string | null = null;
  /** The next write replaces every page (after loading from the older version's values). */
  private rewriteAll = false;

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
    this.mark();
  }

  /**
   * Queues an operation for the server. A store no account has taken yet keeps only the profile's:
   * the first account to take it queues every record anyway (`queueAll`), so queueing each edit
   * would only fill the outbox, and its storage, with a copy of every record.
   */
  queue(collection: OpCollection, id: string, action: OpAction, data: object, always = false): void {
    if (!always && collection !== "users" && this.localOnly()) return;
    this.outbox.queue(collection, id, action, plain(data), this.clock.now());
    this.mark();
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

  /** Something changed: it is written WRITE_DELAY_MS after the first change since the last write. */
  mark(): void {
    this.changed = true;
    this.copyBehind = true;
    if (this.timer) return;
    let settle!: (write: Promise<void>) => void;
    const done = new Promise<void>((resolve) => (settle = (write) => resolve(write.catch(() => undefined))));
    const timer: PendingTimer = { handle: null, written: settle, done };
    timer.handle = this.clock.setTimeout(() => {
      if (this.timer !== timer) return;
      this.timer = null;
      timer.written(this.write(false));
    }, WRITE_DELAY_MS);
    this.timer = timer;
  }

  /**
   * Writes every change now, then the older version's copy; waits for every write queued so far.
   * The page calls it when it is hidden, unloaded or about to quit: the changes go out at once, in
   * the same turn, and the copy, which a large store prepares over several turns, after them.
   */
  flush(): Promise<void> {
    const pending = this.takeTimer();
    pending?.written(this.write(false));
    return this.write(true);
  }

  /** Settles once every change made so far is stored, without hurrying the write-behind. */
  settled(): Promise<void> {
    return this.timer ? this.timer.done : this.chain;
  }

  /** A value stored beside the seven under the store's prefix and `name`; a reset leaves it. */
  async readKept(name: string): Promise<unknown> {
    await this.chain;
    return parseJson(await this.storage.get(STORAGE_PREFIX + name).catch(() => null));
  }

  /** Writes (or, with null, removes) a kept value after every write queued so far. */
  async writeKept(name: string, value: unknown): Promise<void> {
    this.chain = this.chain.then(async () => {
      const key = STORAGE_PREFIX + name;
      await this.storage.write(value === null ? { put: [], remove: [key] } : { put: [[key, JSON.stringify(value)]] });
    });
    await this.chain;
  }

  /** Empties the store and its storage. */
  async reset(): Promise<void> {
    if (!this.loaded) await this.ready;
    this.change(() => {
      const pending = this.takeTimer();
      for (const name of COLLECTIONS) this.collection(name).clear();
      this.outbox.clear();
      this.profile = defaultProfile();
      this.meta = null;
      this.changed = false;
      this.copyBehind = false;
      this.copyStamp = null;
      this.rewriteAll = false;
      this.chain = this.chain.then(async () => {
        await this.storage.write({ put: [], remove: V1_KEYS, removePrefixes: [PAGES_PREFIX] });
      });
      pending?.written(this.chain);
      this.touched.add("all");
    });
    await this.chain;
  }

  private localOnly(): boolean {
    return this.loaded && (this.meta?.accountId ?? "") === "";
  }

  private takeTimer(): PendingTimer | null {
    const timer = this.timer;
    if (timer) this.clock.clearTimeout(timer.handle);
    this.timer = null;
    return timer;
  }

  private write(withCopy: boolean): Promise<void> {
    this.chain = this.chain.then(async () => {
      if (withCopy) await this.prepareCopy();
      await this.writeChanges(withCopy);
    });
    return this.chain;
  }

  /**
   * Builds the copy's texts of the collections it will rewrite a few pages at a time, yielding to
   * the page between, so that a large store's flush does not hold up the page (nor the popover,
   * which shares its web process) for the whole of it.
   */
  private async prepareCopy(): Promise<void> {
    for (const name of COLLECTIONS) {
      const collection = this.collection(name);
      while (collection.copyDirty && collection.prepareCopy(COPY_PAGES_PER_SLICE)) await nextTurn();
    }
  }

  /**
   * Stores what changed since the last write as one batch, built when its turn in the chain comes
   * (so it always knows how the writes before it ended). A batch that fails is marked to be
   * written again with the next one.
   */
  private async writeChanges(withCopy: boolean): Promise<void> {
    const copying = this.copyBehind && (withCopy || COLLECTIONS.every((name) => this.copyIsSmall(name)));
    if (!this.changed && !this.rewriteAll && !copying) return;
    const put: Array<[string, string]> = [];
    const remove: string[] = [];
    const written: Array<[PagedName, number]> = [];
    for (const name of COLLECTIONS) {
      if (this.rewriteAll) this.collection(name).markAllPages();
      for (const [page, records] of this.collection(name).takeDirtyPages()) {
        written.push([name, page]);
        if (records.length === 0) remove.push(pageKey(name, page));
        else put.push([pageKey(name, page), recordPageText(name, records)]);
      }
    }
    for (const [page, ops] of this.outbox.takeDirtyPages()) {
      written.push(["outbox", page]);
      if (ops.length === 0) remove.push(pageKey("outbox", page));
      else put.push([pageKey("outbox", page), JSON.stringify(ops)]);
    }
    const copied: CollectionName[] = [];
    let stamp = this.copyStamp;
    if (copying) {
      stamp = newStamp();
      for (const name of COLLECTIONS) {
        const collection = this.collection(name);
        if (!collection.copyDirty) continue;
        put.push([STORAGE_PREFIX + name, collection.copyText()]);
        collection.copyDirty = false;
        copied.push(name);
      }
      put.push(...smallValueTexts(stamp, this.outbox.toStored(), this.profile, this.meta));
      this.copyBehind = false;
    }
    put.push([STATE_KEY, this.stateText(stamp)]);
    const rewriteAll = this.rewriteAll;
    this.changed = false;
    this.rewriteAll = false;
    const stored = await this.storage.write({ put, remove, removePrefixes: rewriteAll ? [PAGES_PREFIX] : [] });
    if (stored) {
      this.copyStamp = stamp;
      return;
    }
    // Written again with the next change or flush, from what memory holds then.
    this.changed = true;
    this.rewriteAll ||= rewriteAll;
    for (const [name, page] of written) (name === "outbox" ? this.outbox : this.collection(name)).markPages([page]);
    for (const name of copied) this.collection(name).copyDirty = true;
    if (copying) this.copyBehind = true;
  }

  /**
   * Writes the pages of a store loaded from the older version's values: first the removal of any
   * earlier pages, then the new ones a few at a time (each batch a short task), and last the state
   * with the stamped copy, which makes them the store. Cut short, it leaves no state, so the next
   * load reads the older version's values again.
   */
  private migrate(): Promise<void> {
    this.chain = this.chain.then(async () => {
      if (!(await this.storage.write({ put: [], removePrefixes: [PAGES_PREFIX] }))) return;
      this.rewriteAll = false;
      for (const name of COLLECTIONS) {
        const collection = this.collection(name);
        while (collection.hasDirtyPages) {
          const pages = collection.takeDirtyPages(MIGRATION_PAGES_PER_BATCH);
          const put = pages.filter(([, records]) => records.length > 0).map(([page, records]): [string, string] => [pageKey(name, page), recordPageText(name, records)]);
          const remove = pages.filter(([, records]) => records.length === 0).map(([page]) => pageKey(name, page));
          if (!(await this.storage.write({ put, remove }))) collection.markPages(pages.map(([page]) => page));
          await nextTurn();
        }
      }
      await this.writeChanges(true);
    });
    return this.chain;
  }

  /** Notes which page holds each loaded record, between the page's other work. */
  private async indexPages(): Promise<void> {
    for (const name of COLLECTIONS) {
      while (this.collection(name).indexPages(INDEXED_PAGES_PER_TURN)) await nextTurn();
    }
  }

  private copyIsSmall(name: CollectionName): boolean {
    const collection = this.collection(name);
    return !collection.copyDirty || collection.size <= COPY_WITH_EVERY_WRITE;
  }

  private stateText(stamp: string | null): string {
    const behind: string[] = COLLECTIONS.filter((name) => this.collection(name).copyDirty);
    if (this.copyBehind) behind.push("small");
    const state: StoredState = { format: FORMAT, seq: this.outbox.seq, profile: this.profile, meta: this.meta, copy: stamp, behind };
    return JSON.stringify(state);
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

  /**
   * Loads this version's pages when the older version's copy is still the one it wrote last;
   * otherwise (a store of the older version, or one it changed since) loads the older version's
   * values and replaces the pages with them at the first write.
   */
  private async load(): Promise<void> {
    const [paged, small] = await Promise.all([this.storage.getAll(PAGES_PREFIX), readSmallValues(this.storage)]);
    const state = readState(paged.get(STATE_KEY));
    const fromPages = state !== null && copyIsOurs(small, state.copy);
    const copy = fromPages ? null : await readCopy(this.storage, small);
    this.change(() => {
      const early = COLLECTIONS.map((name) => this.collection(name).all());
      const earlyOps = this.outbox.list();
      for (const name of COLLECTIONS) this.collection(name).clear();
      if (fromPages) this.loadPages(paged, state);
      else this.loadCopy(copy!);
      // Records and operations made before loading finished stay, over the stored ones.
      COLLECTIONS.forEach((name, i) => {
        for (const record of early[i]!) this.collection(name).put(record);
      });
      for (const op of earlyOps) this.outbox.queue(op.collection, op.id, op.action, { ...op.data }, op.at);
      this.loaded = true;
      if (this.localOnly()) this.outbox.removeWhere((op) => op.collection !== "users");
      this.copyStamp = fromPages ? state.copy : null;
      this.changed = this.outbox.hasDirtyPages || COLLECTIONS.some((name) => this.collection(name).hasDirtyPages);
      if (this.changed) this.copyBehind = true;
      this.touched.clear();
      this.touched.add("all");
    });
    // What the older version wrote becomes pages at once, and its copy is stamped as ours.
    if (!fromPages && (state !== null || [...copy!.values()].some((value) => value !== undefined))) void this.migrate();
    else if (this.changed) this.mark();
    void this.indexPages();
  }

  private loadPages(paged: Map<string, string>, state: StoredState): void {
    const pages = new Map<PagedName, Array<[number, string]>>();
    for (const [key, text] of paged) {
      const found = parsePageKey(key);
      if (!found) continue;
      let list = pages.get(found.name);
      if (!list) pages.set(found.name, (list = []));
      list.push([found.page, text]);
    }
    for (const name of COLLECTIONS) {
      const collection = this.collection(name);
      for (const [page, text] of (pages.get(name) ?? []).sort((a, b) => a[0] - b[0])) {
        const records = readRecordPage(name, text);
        if (records) collection.loadPage(page, records);
        else {
          console.error(`[store] page ${page} of ${name} couldn't be read; it is left as stored`);
          collection.skipPage(page);
        }
      }
    }
    const ops: unknown[] = [];
    for (const [, text] of pages.get("outbox") ?? []) {
      const value = parseJson(text);
      if (Array.isArray(value)) ops.push(...value);
    }
    this.outbox.load(state.seq, ops, true);
    this.profile = isObject(state.profile) ? overlayProfile(defaultProfile(), state.profile) : defaultProfile();
    this.meta = readMeta(state.meta);
    for (const name of state.behind) if ((COLLECTIONS as readonly string[]).includes(name)) this.collection(name as CollectionName).copyDirty = true;
    this.copyBehind = state.behind.length > 0;
  }

  private loadCopy(stored: Map<ValueName, unknown>): void {
    for (const name of COLLECTIONS) {
      const collection = this.collection(name);
      const value = stored.get(name);
      const read = READERS[name];
      if (Array.isArray(value)) {
        for (const raw of value) {
          if (!isObject(raw)) continue;
          const record = read(raw) as RecordOf[typeof name];
          if (record.id !== "") collection.put(record);
        }
      }
      // The older version's value holds exactly these records.
      collection.copyDirty = false;
    }
    this.meta = readMeta(stored.get("meta"));
    const outbox = stored.get("outbox");
    let ops: unknown[] = isObject(outbox) && Array.isArray(outbox.ops) ? outbox.ops : [];
    // The older version queued every record of a store without an account; only the profile's stay.
    if ((this.meta?.accountId ?? "") === "") ops = ops.filter((op) => isObject(op) && op.collection === "users");
    this.outbox.load(isObject(outbox) ? outbox.seq : 1, ops, false);
    const profile = stored.get("profile");
    this.profile = isObject(profile) ? overlayProfile(defaultProfile(), profile) : defaultProfile();
    this.rewriteAll = true;
    this.copyBehind = true;
  }
}
