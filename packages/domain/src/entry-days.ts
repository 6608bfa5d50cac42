// Time entries indexed by local day, built once per change of the entries so that every view
// (a week, a month, a year, an Insights range) reads only the days it shows.
import type { TimeEntry } from "./records.ts";
import type { TimeZone } from "./zone.ts";

/** The part of an entry that falls within one local day (and within the range asked for). */
export interface Piece {
  entry: TimeEntry;
  /** Milliseconds since the epoch. */
  start: number;
  end: number;
}

interface DayBucket {
  /** Pieces of stopped entries, by start. */
  pieces: Piece[];
  /** Their milliseconds. */
  ms: number;
  /** Every entry that starts on the day, running ones too, by start. */
  starting: TimeEntry[];
  /** Milliseconds of the stopped pieces per local hour, worked out when first asked. */
  hours: Float64Array | null;
}

function byStart(a: TimeEntry, b: TimeEntry): number {
  return a.start.getTime() - b.start.getTime();
}

/**
 * Every entry cut at local midnights and filed under its days. Running entries are kept aside
 * and cut up to `now` by each query, so the index stays valid while they run.
 */
export class EntryDays {
  /** Every entry, oldest start first. */
  readonly entries: readonly TimeEntry[];
  readonly running: readonly TimeEntry[];
  private readonly buckets = new Map<number, DayBucket>();
  private carryIndex: CarryIndex | null = null;

  constructor(
    entries: Iterable<TimeEntry>,
    readonly zone: TimeZone,
  ) {
    // A copy: the store's own ordered list changes in place.
    const list = [...entries];
    this.entries = isSorted(list) ? list : list.sort(byStart);
    const running: TimeEntry[] = [];
    for (const entry of this.entries) {
      const start = entry.start.getTime();
      this.bucket(zone.dayNumber(start)).starting.push(entry);
      if (entry.end === null) {
        running.push(entry);
        continue;
      }
      const end = entry.end.getTime();
      if (end <= start) {
        // An entry of no length still shows where it was made, so that it can be found and fixed.
        if (end === start) this.bucket(zone.dayNumber(start)).pieces.push({ entry, start, end });
        continue;
      }
      cutAtMidnights(zone, start, end, (day, from, to) => {
        const bucket = this.bucket(day);
        bucket.pieces.push({ entry, start: from, end: to });
        bucket.ms += to - from;
      });
    }
    this.running = running;
  }

  /** Pieces of the day's entries within [from, to), running entries up to `now`, by start. */
  pieces(day: number, now: number, from = -Infinity, to = Infinity): Piece[] {
    const pieces: Piece[] = [];
    for (const piece of this.buckets.get(day)?.pieces ?? []) {
      const clipped = clipPiece(piece.entry, piece.start, piece.end, from, to);
      if (clipped) pieces.push(clipped);
    }
    if (this.running.length > 0) {
      for (const entry of this.running) {
        const clipped = this.runningPiece(entry, day, now, from, to);
        if (clipped) pieces.push(clipped);
      }
      pieces.sort((a, b) => a.start - b.start);
    }
    return pieces;
  }

  /**
   * Milliseconds of the day's entries within [from, to), running entries up to `now`; adds each
   * local hour's share to `hours` when given. Whole days are read from the index without cutting.
   */
  measure(day: number, now: number, from: number, to: number, hours?: Float64Array): number {
    const bucket = this.buckets.get(day);
    let ms = 0;
    if (bucket && bucket.ms > 0) {
      if (from <= this.zone.dayStart(day) && this.zone.dayStart(day + 1) <= to) {
        ms += bucket.ms;
        if (hours) {
          const own = this.stoppedHours(day)!;
          for (let hour = 0; hour < 24; hour++) hours[hour]! += own[hour]!;
        }
      } else {
        for (const piece of bucket.pieces) ms += this.measurePiece(clipPiece(piece.entry, piece.start, piece.end, from, to), hours);
      }
    }
    for (const entry of this.running) ms += this.measurePiece(this.runningPiece(entry, day, now, from, to), hours);
    return ms;
  }

  /** Entries that start on the day, running ones included, oldest first. */
  startingOn(day: number): readonly TimeEntry[] {
    return this.buckets.get(day)?.starting ?? [];
  }

  /** Milliseconds of the stopped entries on the day. */
  stoppedMs(day: number): number {
    return this.buckets.get(day)?.ms ?? 0;
  }

  /** Milliseconds of the stopped entries on the day per local hour (0 to 23). */
  stoppedHours(day: number): Float64Array | null {
    const bucket = this.buckets.get(day);
    if (!bucket || bucket.ms === 0) return null;
    if (!bucket.hours) {
      const hours = new Float64Array(24);
      for (const piece of bucket.pieces) cutAtHours(this.zone, piece.start, piece.end, (hour, ms) => (hours[hour]! += ms));
      bucket.hours = hours;
    }
    return bucket.hours;
  }

  /** What the break-time rule needs to find the entry a resumed one continues. */
  carries(): CarryIndex {
    this.carryIndex ??= new CarryIndex(this.entries);
    return this.carryIndex;
  }

  private runningPiece(entry: TimeEntry, day: number, now: number, from: number, to: number): Piece | null {
    const dayFrom = Math.max(from, this.zone.dayStart(day));
    const dayTo = Math.min(to, this.zone.dayStart(day + 1));
    return clipEntry(entry, dayFrom, dayTo, now);
  }

  private measurePiece(piece: Piece | null, hours?: Float64Array): number {
    if (!piece) return 0;
    if (hours) cutAtHours(this.zone, piece.start, piece.end, (hour, ms) => (hours[hour]! += ms));
    return piece.end - piece.start;
  }

  private bucket(day: number): DayBucket {
    let bucket = this.buckets.get(day);
    if (!bucket) {
      bucket = { pieces: [], ms: 0, starting: [], hours: null };
      this.buckets.set(day, bucket);
    }
    return bucket;
  }
}

/** Indexes the entries by local day in the zone. */
export function indexEntries(entries: Iterable<TimeEntry>, zone: TimeZone): EntryDays {
  return new EntryDays(entries, zone);
}

function isSorted(list: readonly TimeEntry[]): boolean {
  for (let i = 1; i < list.length; i++) if (list[i - 1]!.start.getTime() > list[i]!.start.getTime()) return false;
  return true;
}

/**
 * The part of [start, end] within [from, to), or none. An entry of no length is kept when its
 * start lies in the range; a longer one only when something of it remains.
 */
export function clipPiece(entry: TimeEntry, start: number, end: number, from: number, to: number): Piece | null {
  if (start === end) return start >= from && start < to ? { entry, start, end } : null;
  const clippedStart = Math.max(start, from);
  const clippedEnd = Math.min(end, to);
  return clippedEnd > clippedStart ? { entry, start: clippedStart, end: clippedEnd } : null;
}

/** The entry's interval within [from, to): from its start to its end, or to `now` while it runs. */
export function clipEntry(entry: TimeEntry, from: number, to: number, now: number): Piece | null {
  const end = entry.end === null ? now : entry.end.getTime();
  const start = entry.start.getTime();
  if (end < start) return null;
  return clipPiece(entry, start, end, from, to);
}

/** Calls `take` with each local day's part of [start, end). */
export function cutAtMidnights(zone: TimeZone, start: number, end: number, take: (day: number, from: number, to: number) => void): void {
  let at = start;
  while (at < end) {
    const day = zone.dayNumber(at);
    const next = Math.min(end, zone.dayStart(day + 1));
    take(day, at, next);
    at = next;
  }
}

/** Calls `take` with the local hour of day and the milliseconds of each hour's part of [start, end). */
export function cutAtHours(zone: TimeZone, start: number, end: number, take: (hour: number, ms: number) => void): void {
  let at = start;
  while (at < end) {
    const next = Math.min(end, zone.nextHourCut(at));
    take(zone.hourOf(at), next - at);
    at = next;
  }
}

/** The carry-chain link between stopped entries and the entries that resumed them. */
export class CarryIndex {
  /** Entries carrying seconds, by start. */
  readonly carried: TimeEntry[] = [];
  /** Stopped entries still marked as paused or on a break, by start. */
  readonly held: TimeEntry[] = [];
  /** Stopped entries by the session seconds they end with (carried plus their own), by end. */
  private readonly bySession = new Map<number, TimeEntry[]>();

  constructor(entries: readonly TimeEntry[]) {
    const wanted = new Set<number>();
    for (const entry of entries) {
      if (entry.hold !== "" && entry.end !== null) this.held.push(entry);
      if (entry.carriedSec > 0) {
        this.carried.push(entry);
        for (const near of [-1, 0, 1]) wanted.add(entry.carriedSec + near);
      }
    }
    if (wanted.size === 0) return;
    for (const entry of entries) {
      if (entry.end === null) continue;
      const seconds = entry.carriedSec + entry.durationSec;
      if (!wanted.has(seconds)) continue;
      let list = this.bySession.get(seconds);
      if (!list) this.bySession.set(seconds, (list = []));
      list.push(entry);
    }
    for (const list of this.bySession.values()) list.sort((a, b) => a.end!.getTime() - b.end!.getTime());
  }

  /**
   * The entry that `entry` continues: among the stopped entries whose carried and own seconds come
   * within a second of its carried seconds and that ended no later than a second after its start,
   * the one that ended last.
   */
  previous(entry: TimeEntry): TimeEntry | null {
    if (entry.carriedSec <= 0) return null;
    const latestEnd = entry.start.getTime() + 1000;
    let found: TimeEntry | null = null;
    for (const near of [-1, 0, 1]) {
      const list = this.bySession.get(entry.carriedSec + near);
      if (!list) continue;
      // The last candidate that ended in time; the entry itself when it is that short.
      for (let i = lastEndingBy(list, latestEnd); i >= 0; i--) {
        const candidate = list[i]!;
        if (candidate === entry) continue;
        if (!found || candidate.end!.getTime() > found.end!.getTime()) found = candidate;
        break;
      }
    }
    return found;
  }
}

/** The index of the last entry of `list` (by end) that ended at or before `ms`, or -1. */
function lastEndingBy(list: readonly TimeEntry[], ms: number): number {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (list[mid]!.end!.getTime() <= ms) lo = mid + 1;
    else hi = mid;
  }
  return lo - 1;
}
