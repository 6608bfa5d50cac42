import type { CollectionIndex } from "./collection.ts";
import type { TimeEntry } from "./records.ts";

function compareByStart(a: TimeEntry, b: TimeEntry): number {
  const diff = a.start.getTime() - b.start.getTime();
  if (diff !== 0) return diff;
  return a.id < b.id ? -1 : a.id > b.id ? 1 : 0;
}

/**
 * Keeps what the pages ask for every second (the running entry, the held candidates) and the
 * entries ordered by start, so neither needs a scan of every entry.
 */
export class EntryIndex implements CollectionIndex<TimeEntry> {
  readonly running = new Map<string, TimeEntry>();
  readonly holding = new Map<string, TimeEntry>();
  private sorted: TimeEntry[] | null = null;
  private source: () => Iterable<TimeEntry> = () => [];

  /** Where to read every entry from when the ordered list is first needed. */
  attach(source: () => Iterable<TimeEntry>): void {
    this.source = source;
  }

  put(old: TimeEntry | undefined, next: TimeEntry): void {
    if (old) this.forget(old);
    if (next.end === null) this.running.set(next.id, next);
    else if (next.hold !== "") this.holding.set(next.id, next);
    if (this.sorted) {
      if (old) this.sorted.splice(this.position(old), 1);
      this.sorted.splice(this.position(next), 0, next);
    }
  }

  delete(old: TimeEntry): void {
    this.forget(old);
    if (this.sorted) this.sorted.splice(this.position(old), 1);
  }

  clear(): void {
    this.running.clear();
    this.holding.clear();
    this.sorted = null;
  }

  /** Every entry, oldest start first. */
  byStart(): readonly TimeEntry[] {
    if (!this.sorted) {
      // Sorting on numbers read once is several times faster than reading the dates in every comparison.
      const keyed = Array.from(this.source(), (entry) => ({ ms: entry.start.getTime(), entry }));
      keyed.sort((a, b) => a.ms - b.ms || compareByStart(a.entry, b.entry));
      this.sorted = keyed.map((item) => item.entry);
    }
    return this.sorted;
  }

  /** The index of the first entry that starts at or after `ms`. */
  firstAtOrAfter(ms: number): number {
    const list = this.byStart();
    let lo = 0;
    let hi = list.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (list[mid]!.start.getTime() < ms) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  private forget(old: TimeEntry): void {
    this.running.delete(old.id);
    this.holding.delete(old.id);
  }

  /** Where `entry` sits, or would sit, in the ordered list. */
  private position(entry: TimeEntry): number {
    const list = this.sorted!;
    let lo = 0;
    let hi = list.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (compareByStart(list[mid]!, entry) < 0) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }
}
