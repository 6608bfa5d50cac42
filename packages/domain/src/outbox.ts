import { int, isObject, text } from "./fields.ts";

export type OpCollection = "clients" | "projects" | "time_entries" | "tasks" | "users";
export type OpAction = "create" | "update" | "delete";

/** One change waiting for the server. `data` is plain JSON: instants as ISO texts. */
export interface OutboxOp {
  readonly seq: number;
  readonly collection: OpCollection;
  readonly id: string;
  readonly action: OpAction;
  readonly data: Readonly<Record<string, unknown>>;
  /** Milliseconds since the epoch when the operation was queued or last merged. */
  readonly at: number;
}

export interface StoredOutbox {
  seq: number;
  ops: OutboxOp[];
}

const OP_COLLECTIONS: readonly string[] = ["clients", "projects", "time_entries", "tasks", "users"];
const ACTIONS: readonly string[] = ["create", "update", "delete"];

const keyOf = (collection: string, id: string) => `${collection}\u0000${id}`;

/** The well-formed operations of a stored list; anything else is skipped. */
export function readStoredOps(value: unknown): OutboxOp[] {
  const ops: OutboxOp[] = [];
  for (const raw of Array.isArray(value) ? value.filter(isObject) : []) {
    if (!OP_COLLECTIONS.includes(raw.collection as string) || !ACTIONS.includes(raw.action as string)) continue;
    ops.push({
      seq: int(raw.seq),
      collection: raw.collection as OpCollection,
      id: text(raw.id),
      action: raw.action as OpAction,
      data: isObject(raw.data) ? raw.data : {},
      at: int(raw.at),
    });
  }
  return ops;
}

/**
 * The queue of changes not yet sent. Operations are immutable: a merge replaces the object, so an
 * acknowledgement can tell whether the operation changed while its request was under way.
 */
export class Outbox {
  private bySeq = new Map<number, OutboxOp>();
  private byRecord = new Map<string, OutboxOp[]>();
  private nextSeq = 1;

  get size(): number {
    return this.bySeq.size;
  }

  /** Operations in `seq` order. */
  list(): OutboxOp[] {
    return [...this.bySeq.values()];
  }

  /** The operation queued under `seq`, as it stands now. */
  get(seq: number): OutboxOp | undefined {
    return this.bySeq.get(seq);
  }

  has(collection: OpCollection, id: string): boolean {
    return this.byRecord.has(keyOf(collection, id));
  }

  hasCreate(collection: OpCollection, id: string): boolean {
    return this.byRecord.get(keyOf(collection, id))?.some((op) => op.action === "create") ?? false;
  }

  queue(collection: OpCollection, id: string, action: OpAction, data: Record<string, unknown>, at: number): void {
    const ops = this.byRecord.get(keyOf(collection, id)) ?? [];
    if (action === "update") {
      const target = ops.find((op) => op.action === "create") ?? ops.find((op) => op.action === "update");
      if (target) {
        this.replace(target, { ...target, data: { ...target.data, ...data }, at });
        return;
      }
    }
    if (action === "delete") {
      for (const op of ops) this.remove(op);
      // A record whose create never left has nothing to delete on the server.
      if (ops.some((op) => op.action === "create")) return;
    }
    this.add({ seq: this.nextSeq++, collection, id, action, data, at });
  }

  /**
   * Removes a sent operation. When it was merged while its request was under way it stays queued,
   * a create turning into an update, so the later change goes out with the next push.
   * Returns false when the operation is no longer queued at all.
   */
  acknowledge(sent: OutboxOp): boolean {
    const current = this.bySeq.get(sent.seq);
    if (!current) return false;
    if (current === sent) this.remove(current);
    else if (current.action === "create") this.replace(current, { ...current, action: "update" });
    return true;
  }

  discard(op: OutboxOp): void {
    const current = this.bySeq.get(op.seq);
    if (current) this.remove(current);
  }

  removeWhere(predicate: (op: OutboxOp) => boolean): void {
    for (const op of this.list()) if (predicate(op)) this.remove(op);
  }

  clear(): void {
    this.bySeq.clear();
    this.byRecord.clear();
    this.nextSeq = 1;
  }

  toStored(): StoredOutbox {
    return { seq: this.nextSeq, ops: this.list() };
  }

  /** Loads a stored outbox; the next number is past every stored one. */
  load(stored: unknown): void {
    this.clear();
    if (!isObject(stored)) return;
    let next = Math.max(1, int(stored.seq));
    for (const op of readStoredOps(stored.ops)) {
      if (this.bySeq.has(op.seq)) continue;
      this.add(op);
      next = Math.max(next, op.seq + 1);
    }
    this.nextSeq = next;
    const sorted = [...this.bySeq.values()].sort((a, b) => a.seq - b.seq);
    this.bySeq = new Map(sorted.map((op) => [op.seq, op]));
  }

  private add(op: OutboxOp): void {
    this.bySeq.set(op.seq, op);
    const key = keyOf(op.collection, op.id);
    const ops = this.byRecord.get(key);
    if (ops) ops.push(op);
    else this.byRecord.set(key, [op]);
  }

  private remove(op: OutboxOp): void {
    this.bySeq.delete(op.seq);
    const key = keyOf(op.collection, op.id);
    const ops = this.byRecord.get(key)?.filter((other) => other !== op) ?? [];
    if (ops.length > 0) this.byRecord.set(key, ops);
    else this.byRecord.delete(key);
  }

  private replace(old: OutboxOp, next: OutboxOp): void {
    this.bySeq.set(old.seq, next);
    const key = keyOf(old.collection, old.id);
    const ops = this.byRecord.get(key) ?? [];
    this.byRecord.set(key, ops.map((op) => (op === old ? next : op)));
  }
}
