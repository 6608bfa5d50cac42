import { int, isObject, text } from "./fields.ts";
import { PAGE_SIZE } from "./stored-format.ts";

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
const pageOf = (seq: number) => Math.floor(seq / PAGE_SIZE);

/** An operation as stored, or null when it is not one. */
export function readOp(raw: unknown): OutboxOp | null {
  if (!isObject(raw) || !OP_COLLECTIONS.includes(raw.collection as string) || !ACTIONS.includes(raw.action as string)) return null;
  return {
    seq: int(raw.seq),
    collection: raw.collection as OpCollection,
    id: text(raw.id),
    action: raw.action as OpAction,
    data: isObject(raw.data) ? raw.data : {},
    at: int(raw.at),
  };
}

/** The well-formed operations of a stored list; anything else is skipped. */
export function readStoredOps(value: unknown): OutboxOp[] {
  if (!Array.isArray(value)) return [];
  return value.map(readOp).filter((op): op is OutboxOp => op !== null);
}

/**
 * The queue of changes not yet sent. Operations are immutable: a merge replaces the object, so an
 * acknowledgement can tell whether the operation changed while its request was under way.
 * Stored in pages of PAGE_SIZE consecutive sequence numbers; a change marks only its page.
 */
export class Outbox {
  private bySeq = new Map<number, OutboxOp>();
  private byRecord = new Map<string, OutboxOp[]>();
  private nextSeq = 1;
  private dirty = new Set<number>();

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
    this.dirty.clear();
  }

  get seq(): number {
    return this.nextSeq;
  }

  /** The older version's form: {seq, ops}. */
  toStored(): StoredOutbox {
    return { seq: this.nextSeq, ops: this.list() };
  }

  /**
   * Loads stored operations; the next number is past every stored one and at least `seq`.
   * `fromPages`: they come from this version's pages, so nothing needs writing; otherwise (the
   * older version's value) every page is new.
   */
  load(seq: unknown, ops: readonly unknown[], fromPages: boolean): void {
    this.clear();
    let next = Math.max(1, int(seq));
    for (const raw of ops) {
      const op = readOp(raw);
      if (!op || this.bySeq.has(op.seq)) continue;
      this.add(op, !fromPages);
      next = Math.max(next, op.seq + 1);
    }
    this.nextSeq = next;
    const sorted = [...this.bySeq.values()].sort((a, b) => a.seq - b.seq);
    this.bySeq = new Map(sorted.map((op) => [op.seq, op]));
  }

  /** The pages changed since the last call, each with its operations in order (none: drop it). */
  takeDirtyPages(): Array<[number, OutboxOp[]]> {
    const pages = [...this.dirty].sort((a, b) => a - b);
    this.dirty.clear();
    return pages.map((page) => {
      const ops: OutboxOp[] = [];
      for (let seq = page * PAGE_SIZE; seq < (page + 1) * PAGE_SIZE; seq++) {
        const op = this.bySeq.get(seq);
        if (op) ops.push(op);
      }
      return [page, ops];
    });
  }

  /** Marks pages for writing again (their write failed). */
  markPages(pages: Iterable<number>): void {
    for (const page of pages) this.dirty.add(page);
  }

  get hasDirtyPages(): boolean {
    return this.dirty.size > 0;
  }

  private add(op: OutboxOp, mark = true): void {
    this.bySeq.set(op.seq, op);
    if (mark) this.dirty.add(pageOf(op.seq));
    const key = keyOf(op.collection, op.id);
    const ops = this.byRecord.get(key);
    if (ops) ops.push(op);
    else this.byRecord.set(key, [op]);
  }

  private remove(op: OutboxOp): void {
    this.bySeq.delete(op.seq);
    this.dirty.add(pageOf(op.seq));
    const key = keyOf(op.collection, op.id);
    const ops = this.byRecord.get(key)?.filter((other) => other !== op) ?? [];
    if (ops.length > 0) this.byRecord.set(key, ops);
    else this.byRecord.delete(key);
  }

  private replace(old: OutboxOp, next: OutboxOp): void {
    this.bySeq.set(old.seq, next);
    this.dirty.add(pageOf(old.seq));
    const key = keyOf(old.collection, old.id);
    const ops = this.byRecord.get(key) ?? [];
    this.byRecord.set(key, ops.map((op) => (op === old ? next : op)));
  }
}
