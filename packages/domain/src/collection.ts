import type { CollectionName } from "./records.ts";
import { PAGE_SIZE } from "./stored-format.ts";

/** Something that follows every change of a collection, such as the time entries' running index. */
export interface CollectionIndex<T> {
  put(old: T | undefined, next: T): void;
  delete(old: T): void;
  clear(): void;
}

/**
 * The records of one collection, in memory, and the stored pages they belong to. A new record
 * joins the last page until it holds PAGE_SIZE records; a record keeps its page for life. So the
 * pages, read in order, give the records in the order they were added, and a change marks only
 * its own page for writing. Records are never mutated: a change stores a new object.
 */
export class Collection<T extends { id: string }> {
  private records = new Map<string, T>();
  /**
   * Which page holds each record. Loading leaves it to be filled afterwards, a few pages per turn
   * (`indexPages`), as a hundred thousand entries would cost the load a tenth of its time; until
   * then a record not in it is looked for in the pages not yet indexed.
   */
  private pageOf = new Map<string, number>();
  private unindexed: number[] = [];
  private pages = new Map<number, string[]>();
  private lastPage = -1;
  private dirty = new Set<number>();
  /** Per page, its records as JSON objects joined by commas, for the older version's copy. */
  private copyTexts = new Map<number, string>();
  /** Whether the older version's copy of this collection misses a change. */
  copyDirty = false;

  constructor(
    readonly name: CollectionName,
    private readonly index?: CollectionIndex<T>,
  ) {}

  get size(): number {
    return this.records.size;
  }

  get(id: string): T | undefined {
    return this.records.get(id);
  }

  has(id: string): boolean {
    return this.records.has(id);
  }

  values(): IterableIterator<T> {
    return this.records.values();
  }

  all(): T[] {
    return [...this.records.values()];
  }

  ids(): string[] {
    return [...this.records.keys()];
  }

  put(record: T): void {
    const old = this.records.get(record.id);
    this.records.set(record.id, record);
    if (old === undefined) this.place(record.id);
    else this.markPage(this.pageOfId(record.id));
    this.index?.put(old, record);
  }

  delete(id: string): T | undefined {
    const old = this.records.get(id);
    if (old === undefined) return undefined;
    this.records.delete(id);
    const page = this.pageOfId(id);
    this.pageOf.delete(id);
    const ids = this.pages.get(page);
    ids?.splice(ids.indexOf(id), 1);
    this.markPage(page);
    this.index?.delete(old);
    return old;
  }

  /** Forgets every record and page; what is stored is the caller's to drop or reload. */
  clear(): void {
    this.records.clear();
    this.pageOf.clear();
    this.unindexed = [];
    this.pages.clear();
    this.lastPage = -1;
    this.dirty.clear();
    this.copyTexts.clear();
    this.copyDirty = false;
    this.index?.clear();
  }

  /** Takes in the records of a stored page as they are stored (nothing to write). */
  loadPage(page: number, records: readonly T[]): void {
    const ids: string[] = [];
    this.pages.set(page, ids);
    this.unindexed.push(page);
    this.lastPage = Math.max(this.lastPage, page);
    for (const record of records) {
      const size = this.records.size;
      this.records.set(record.id, record);
      if (this.records.size === size) {
        // The same id twice: the later copy stands, in the first one's place. Indexes hold
        // records by id, so this forgets the first copy.
        this.index?.put(record, record);
        continue;
      }
      ids.push(record.id);
      this.index?.put(undefined, record);
    }
  }

  /** Notes which page holds each record of up to `count` loaded pages; false once all are noted. */
  indexPages(count: number): boolean {
    for (const page of this.unindexed.splice(0, count)) {
      for (const id of this.pages.get(page) ?? []) this.pageOf.set(id, page);
    }
    return this.unindexed.length > 0;
  }

  /** A stored page that could not be read: new records never go into it, so it is never overwritten. */
  skipPage(page: number): void {
    this.lastPage = Math.max(this.lastPage, page);
  }

  /**
   * Up to `limit` of the pages changed since they were last taken, each with its records in
   * order (none: drop the page).
   */
  takeDirtyPages(limit = Infinity): Array<[number, T[]]> {
    const pages = [...this.dirty].sort((a, b) => a - b).slice(0, limit);
    for (const page of pages) this.dirty.delete(page);
    return pages.map((page): [number, T[]] => [page, this.pageRecords(page)]);
  }

  /** Marks pages for writing again (their write failed). */
  markPages(pages: Iterable<number>): void {
    for (const page of pages) this.dirty.add(page);
  }

  /** Marks every page for writing, as after loading from the older version's values. */
  markAllPages(): void {
    for (const page of this.pages.keys()) this.dirty.add(page);
  }

  get hasDirtyPages(): boolean {
    return this.dirty.size > 0;
  }

  /** The older version's JSON text of the whole collection (instants as ISO texts through toJSON). */
  copyText(): string {
    const parts: string[] = [];
    for (const page of [...this.pages.keys()].sort((a, b) => a - b)) {
      const text = this.pageCopyText(page);
      if (text !== "") parts.push(text);
    }
    return `[${parts.join(",")}]`;
  }

  /**
   * Prepares the copy's text of up to `count` pages that lack it, so that `copyText` has only to
   * join them. Returns false once every page has its text.
   */
  prepareCopy(count: number): boolean {
    for (const page of this.pages.keys()) {
      if (this.copyTexts.has(page)) continue;
      if (count-- === 0) return true;
      this.pageCopyText(page);
    }
    return false;
  }

  private pageCopyText(page: number): string {
    let text = this.copyTexts.get(page);
    if (text === undefined) {
      text = this.pageRecords(page).map((record) => JSON.stringify(record)).join(",");
      this.copyTexts.set(page, text);
    }
    return text;
  }

  /** The page of a record this collection holds. */
  private pageOfId(id: string): number {
    const page = this.pageOf.get(id);
    if (page !== undefined) return page;
    for (const candidate of this.unindexed) {
      if (!this.pages.get(candidate)?.includes(id)) continue;
      this.pageOf.set(id, candidate);
      return candidate;
    }
    throw new Error(`no page holds ${id}`);
  }

  private pageRecords(page: number): T[] {
    const ids = this.pages.get(page);
    return ids ? ids.map((id) => this.records.get(id)!) : [];
  }

  private place(id: string): void {
    let ids = this.pages.get(this.lastPage);
    if (!ids || ids.length >= PAGE_SIZE) {
      ids = [];
      this.pages.set(++this.lastPage, ids);
    }
    ids.push(id);
    this.pageOf.set(id, this.lastPage);
    this.markPage(this.lastPage);
  }

  private markPage(page: number): void {
    this.dirty.add(page);
    this.copyTexts.delete(page);
    this.copyDirty = true;
  }
}
