import { isObject } from "./fields.ts";
import { readStoredOps, type OpCollection, type OutboxOp } from "./outbox.ts";
import { COLLECTIONS, defaultProfile, overlayProfile, plain, READERS, type CollectionName, type Meta, type Profile, type RecordOf } from "./records.ts";
import type { StoreCore } from "./store-core.ts";

/** Changes an account left unsent when it was signed out, kept until it signs in again. */
interface Parked {
  ops: OutboxOp[];
  /** The records the operations name, as stored, by collection and id. */
  records: Partial<Record<CollectionName, Record<string, Record<string, unknown>>>>;
}

const parkedName = (accountId: string) => `parked.${accountId}`;

function readParked(value: unknown): Parked {
  if (!isObject(value)) return { ops: [], records: {} };
  const records: Parked["records"] = {};
  if (isObject(value.records)) {
    for (const name of COLLECTIONS) {
      const stored = value.records[name];
      if (isObject(stored)) records[name] = stored as Record<string, Record<string, unknown>>;
    }
  }
  return { ops: readStoredOps(value.ops), records };
}

/** What the sync engine needs from the store, and nothing the pages should call. */
export class SyncAccess {
  constructor(private readonly core: StoreCore) {}

  /** The queued operations in `seq` order. Hand an operation back unchanged to acknowledge it. */
  outbox(): OutboxOp[] {
    return this.core.outbox.list();
  }

  /** The operation as it stands now (merged since it was listed), or null once it left the outbox. */
  queued(op: OutboxOp): OutboxOp | null {
    return this.core.outbox.get(op.seq) ?? null;
  }

  /** Runs several sync writes as one change, so listeners hear of each collection once. */
  batch<T>(writes: () => T): T {
    return this.core.change(writes);
  }

  /**
   * Removes an operation the server took. If it was merged since it was listed it stays queued,
   * a create turning into an update. A create whose record was deleted while it was on its way
   * queues a delete, since the server now holds the record.
   */
  acknowledge(op: OutboxOp): void {
    this.core.change(() => {
      const queued = this.core.outbox.acknowledge(op);
      if (!queued && op.action === "create" && op.collection !== "users") {
        const name = op.collection as CollectionName;
        if (!this.core.collection(name).has(op.id)) this.core.queue(name, op.id, "delete", {});
      }
      this.core.mark();
    });
  }

  /** Drops an operation the server refused. */
  discard(op: OutboxOp): void {
    this.core.outbox.discard(op);
    this.core.mark();
  }

  /** Drops every queued operation of one collection (the profile's, once it is reconciled). */
  discardCollection(collection: OpCollection): void {
    this.core.outbox.removeWhere((op) => op.collection === collection);
    this.core.mark();
  }

  hasPending(collection: OpCollection, id: string): boolean {
    return this.core.outbox.has(collection, id);
  }

  hasPendingCreate(collection: OpCollection, id: string): boolean {
    return this.core.outbox.hasCreate(collection, id);
  }

  /** Queues every record as a create, dropping every queued operation except the profile's. */
  queueAll(): void {
    this.core.change(() => {
      this.core.outbox.removeWhere((op) => op.collection !== "users");
      for (const name of COLLECTIONS) {
        for (const record of this.core.collection(name).values()) this.core.queue(name, record.id, "create", record, true);
      }
      this.core.mark();
    });
  }

  /** Replaces (or adds) the local copy of a server record; nothing is queued. */
  applyServerRecord<C extends CollectionName>(collection: C, raw: Record<string, unknown>): RecordOf[C] | null {
    const record = READERS[collection](raw) as RecordOf[C];
    if (record.id === "") return null;
    this.core.change(() => {
      this.core.collection(collection).put(record);
      this.core.touch(collection);
    });
    return record;
  }

  /** Removes the local copy of a record the server deleted; nothing is queued. */
  removeServerRecord(collection: CollectionName, id: string): void {
    this.core.change(() => {
      if (this.core.collection(collection).delete(id) !== undefined) this.core.touch(collection);
    });
  }

  /** Removes every local record whose id the server no longer has, except those still to be created. */
  removeMissing(collection: CollectionName, serverIds: Iterable<string>): string[] {
    const keep = new Set(serverIds);
    const removed: string[] = [];
    this.core.change(() => {
      const records = this.core.collection(collection);
      for (const id of records.ids()) {
        if (keep.has(id) || this.core.outbox.hasCreate(collection, id)) continue;
        records.delete(id);
        removed.push(id);
      }
      if (removed.length > 0) this.core.touch(collection);
    });
    return removed;
  }

  ids(collection: CollectionName): string[] {
    return this.core.collection(collection).ids();
  }

  /** A record as stored, without `expand`. */
  record<C extends CollectionName>(collection: C, id: string): RecordOf[C] | null {
    return this.core.collection(collection).get(id) ?? null;
  }

  /**
   * Keeps the outbox, and the records its operations name, for `accountId` beside the store, so
   * that a reset loses none of it; `unpark` puts it back at that account's next sign-in.
   * Returns how many operations wait for the account now.
   */
  async park(accountId: string): Promise<number> {
    const ops = this.core.outbox.list();
    if (accountId === "" || ops.length === 0) return 0;
    const parked = readParked(await this.core.readKept(parkedName(accountId)));
    for (const op of ops) {
      parked.ops.push(op);
      if (op.collection === "users" || op.action === "delete") continue;
      const record = this.core.collection(op.collection).get(op.id);
      if (record) (parked.records[op.collection] ??= {})[op.id] = plain(record);
    }
    await this.core.writeKept(parkedName(accountId), parked);
    return parked.ops.length;
  }

  /** Puts back what was parked for `accountId` (records missing here, then the operations, in order); how many operations came back. */
  async unpark(accountId: string): Promise<number> {
    if (accountId === "") return 0;
    const parked = readParked(await this.core.readKept(parkedName(accountId)));
    if (parked.ops.length > 0) {
      this.core.change(() => {
        for (const name of COLLECTIONS) {
          for (const raw of Object.values(parked.records[name] ?? {})) {
            const record = READERS[name](raw);
            if (record.id === "" || this.core.collection(name).has(record.id)) continue;
            this.core.collection(name).put(record);
            this.core.touch(name);
          }
        }
        for (const op of parked.ops) this.core.queue(op.collection, op.id, op.action, { ...op.data });
      });
    }
    await this.core.writeKept(parkedName(accountId), null);
    return parked.ops.length;
  }

  getMeta(): Meta {
    const meta = this.core.meta;
    return meta ? { ...meta, cursors: { ...meta.cursors } } : { accountId: "", cursors: {}, profileSynced: false };
  }

  setMeta(meta: Meta): void {
    this.core.meta = { accountId: meta.accountId, cursors: { ...meta.cursors }, profileSynced: meta.profileSynced };
    this.core.mark();
  }

  /** Takes the server's user record as the profile (defaults for what it lacks); nothing is queued. */
  applyServerProfile(raw: Record<string, unknown>): Profile {
    if (!isObject(raw)) return this.core.profile;
    this.core.change(() => {
      this.core.profile = overlayProfile(defaultProfile(), raw);
      this.core.touch("users");
    });
    return this.core.profile;
  }
}
