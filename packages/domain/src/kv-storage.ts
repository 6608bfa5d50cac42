/** Keys to write and keys to drop, applied together. */
export interface WriteBatch {
  put: ReadonlyArray<readonly [string, string]>;
  /** Single keys to drop. */
  remove?: readonly string[];
  /** Every key that starts with one of these is dropped, before the puts. */
  removePrefixes?: readonly string[];
}

/**
 * Text values by key. Implementations never reject: a failed read gives none, a failed write is
 * dropped and answers false. A batch is applied whole or not at all where the storage can
 * promise it.
 */
export interface KeyValueStorage {
  get(key: string): Promise<string | null>;
  /** Every stored key that starts with `prefix`, with its value. */
  getAll(prefix: string): Promise<Map<string, string>>;
  /** True once the batch is stored. */
  write(batch: WriteBatch): Promise<boolean>;
}

function underPrefix(key: string, prefixes: readonly string[] | undefined): boolean {
  return prefixes?.some((prefix) => key.startsWith(prefix)) ?? false;
}

/** Applies a batch to a map of values, in the order the storages promise. */
export function applyBatch(data: Map<string, string>, batch: WriteBatch): void {
  for (const key of [...data.keys()]) if (underPrefix(key, batch.removePrefixes)) data.delete(key);
  for (const key of batch.remove ?? []) data.delete(key);
  for (const [key, value] of batch.put) data.set(key, value);
}

/** Storage in memory, for tests and for pages without any storage. */
export class MemoryStorage implements KeyValueStorage {
  readonly data = new Map<string, string>();
  /** Every batch written, in order. */
  readonly writes: WriteBatch[] = [];

  async get(key: string): Promise<string | null> {
    return this.data.get(key) ?? null;
  }

  async getAll(prefix: string): Promise<Map<string, string>> {
    return new Map([...this.data].filter(([key]) => key.startsWith(prefix)));
  }

  async write(batch: WriteBatch): Promise<boolean> {
    this.writes.push(batch);
    applyBatch(this.data, batch);
    return true;
  }

  /** The keys every batch so far put, in order. */
  writtenKeys(): string[] {
    return this.writes.flatMap((batch) => batch.put.map(([key]) => key));
  }
}
