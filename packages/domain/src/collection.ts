import type { CollectionName } from "./records.ts";

/** Something that follows every change of a collection, such as the time entries' running index. */
export interface CollectionIndex<T> {
  put(old: T | undefined, next: T): void;
  delete(old: T): void;
  clear(): void;
}

/**
 * The records of one collection, in memory. Records are never mutated: a change stores a new
 * object, which lets the JSON text of unchanged records be reused on every write.
 */
export class Collection<T extends { id: string }> {
  private records = new Map<string, T>();
  private json = new WeakMap<T, string>();
  private warming: IterableIterator<T> | null = null;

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
    this.index?.put(old, record);
  }

  delete(id: string): T | undefined {
    const old = this.records.get(id);
    if (old === undefined) return undefined;
    this.records.delete(id);
    this.index?.delete(old);
    return old;
  }

  clear(): void {
    this.records.clear();
    this.index?.clear();
  }

  /**
   * Prepares the stored text of up to `count` more records, so that the first write after loading
   * does not have to serialize every record at once. Returns false once every record has its text.
   */
  warm(count: number): boolean {
    this.warming ??= this.records.values();
    for (let done = 0; done < count; ) {
      const next = this.warming.next();
      if (next.done) {
        this.warming = null;
        return false;
      }
      if (!this.json.has(next.value)) {
        this.json.set(next.value, JSON.stringify(next.value));
        done++;
      }
    }
    return true;
  }

  /** The stored JSON text of the whole collection (instants become ISO texts through Date's toJSON). */
  serialize(): string {
    const parts: string[] = [];
    for (const record of this.records.values()) {
      let text = this.json.get(record);
      if (text === undefined) {
        text = JSON.stringify(record);
        this.json.set(record, text);
      }
      parts.push(text);
    }
    return `[${parts.join(",")}]`;
  }
}
