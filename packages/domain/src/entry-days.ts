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
  /** The day's first instant and the next day's. */
  from: number;
  to: number;
  /** Stopped entries with time on the day (or of no length and made on it), by start. */
  stopped: TimeEntry[];
  /** Their milliseconds within the day. */
  ms: number;
  /** Every entry that starts on the day, running ones too, by start. */
  starting: TimeEntry[];
  /** Milliseconds of the stopped entries per local hour, worked out when first asked. */
  hours: Float64Array | null;
}

function byStart(a: TimeEntry, b: TimeEntry): number {
  return a.start.getTime() - b.start.getTime();
}

/**
 * Every entry filed under the local days it has time on. Running entries are kept aside and cut
 * up to `now` by each query, so the index stays valid while they run. Nothing is copied per
 * entry: the index holds the records themselves and cuts them when a view asks.
 */
export class EntryDays {
  /** Every entry, oldest start first. */
  readonly entries: readonly TimeEntry[];
  readonly running: TimeEntry[] = [];
  /** Entries that carry seconds of a session, by start. */
  readonly carried: TimeEntry[] = [];
  /** Stopped entries still marked as paused or on a break, by start. */
  readonly held: TimeEntry[] = [];
  private readonly buckets = new Map<number, DayBucket>();

  constructor(
    entries: Iterable<TimeEntry>,
    readonly zone: TimeZone,
  ) {
    // A copy: the store's own ordered list changes in place.
    const list = [...entries];
    this.entries = isSorted(list) ? list : list.sort(byStart);
    // Entries come by start, mostly many to a day: the day at hand is kept rather than looked up.
    let bucket: DayBucket = { from: Infinity, to: -Infinity, stopped: [], ms: 0, starting: [], hours: null };
    for (const entry of this.entries) {
      const start = entry.start.getTime();
      if (!(start >= bucket.from && start < bucket.to)) bucket = this.bucket(zone.dayNumber(start));
      bucket.starting.push(entry);
      if (entry.carriedSec > 0) this.carried.push(entry);
      if (entry.end === null) {
        this.running.push(entry);
        continue;
      }
      if (entry.hold !== "") this.held.push(entry);
      const end = entry.end.getTime();
      if (end < start) continue;
      // An entry of no length is kept too: it shows where it was made, so that it can be fixed.
      bucket.stopped.push(entry);
      bucket.ms += Math.min(end, bucket.to) - start;
      for (let to = bucket.to; end > to; ) {
        const next = this.bucket(zone.dayNumber(to));
        next.stopped.push(entry);
        next.ms += Math.min(end, next.to) - next.from;
        to = next.to;
      }
    }
  }

  /** Pieces of the day's entries within [from, to), running entries up to `now`, by start. */
  pieces(day: number, now: number, from = -Infinity, to = Infinity): Piece[] {
    const pieces: Piece[] = [];
    const bucket = this.buckets.get(day);
    if (bucket) {
      const dayFrom = Math.max(from, bucket.from);
      const dayTo = Math.min(to, bucket.to);
      for (const entry of bucket.stopped) {
        const piece = clipEntry(entry, dayFrom, dayTo, now);
        if (piece) pieces.push(piece);
      }
    }
    if (this.running.length > 0) {
      for (const entry of this.running) {
        const piece = this.runningPiece(entry, day, now, from, to);
        if (piece) pieces.push(piece);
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
      if (from <= bucket.from && bucket.to <= to) {
        ms += bucket.ms;
        if (hours) {
          const own = this.stoppedHours(bucket);
          for (let hour = 0; hour < 24; hour++) hours[hour]! += own[hour]!;
        }
      } else {
        const dayFrom = Math.max(from, bucket.from);
        const dayTo = Math.min(to, bucket.to);
        for (const entry of bucket.stopped) ms += this.measurePiece(clipEntry(entry, dayFrom, dayTo, now), hours);
      }
    }
    for (const entry of this.running) ms += this.measurePiece(this.runningPiece(entry, day, now, from, to), hours);
    return ms;
  }

  /** Entries that start on the day, running ones included, oldest first. */
  startingOn(day: number): readonly TimeEntry[] {
    return this.buckets.get(day)?.starting ?? [];
  }

  /**
   * The entry that `entry` resumed, when it ended at most `withinMs` before `entry` started: of the
   * stopped entries whose carried and own seconds come within a second of the seconds `entry`
   * carries and that ended no later than a second after its start, the one that ended last.
   */
  resumedFrom(entry: TimeEntry, withinMs: number): TimeEntry | null {
    if (entry.carriedSec <= 0) return null;
    const latestEnd = entry.start.getTime() + 1000;
    const earliestEnd = entry.start.getTime() - withinMs;
    let found: TimeEntry | null = null;
    let foundEnd = -Infinity;
    const firstDay = this.zone.dayNumber(earliestEnd);
    for (let day = this.zone.dayNumber(latestEnd); day >= firstDay; day--) {
      for (const candidate of this.buckets.get(day)?.stopped ?? []) {
        const end = candidate.end!.getTime();
        if (end > latestEnd || end < earliestEnd || end <= foundEnd || candidate === entry) continue;
        if (Math.abs(candidate.carriedSec + candidate.durationSec - entry.carriedSec) > 1) continue;
        found = candidate;
        foundEnd = end;
      }
    }
    return found;
  }

  private stoppedHours(bucket: DayBucket): Float64Array {
    if (!bucket.hours) {
      const hours = new Float64Array(24);
      for (const entry of bucket.stopped) {
        const start = Math.max(entry.start.getTime(), bucket.from);
        cutAtHours(this.zone, start, Math.min(entry.end!.getTime(), bucket.to), (hour, ms) => (hours[hour]! += ms));
      }
      bucket.hours = hours;
    }
    return bucket.hours;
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
      bucket = { from: this.zone.dayStart(day), to: this.zone.dayStart(day + 1), stopped: [], ms: 0, starting: [], hours: null };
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

/** Calls `take` with the local hour of day and the milliseconds of each hour's part of [start, end). */
export function cutAtHours(zone: TimeZone, start: number, end: number, take: (hour: number, ms: number) => void): void {
  let at = start;
  while (at < end) {
    const next = Math.min(end, zone.nextHourCut(at));
    take(zone.hourOf(at), next - at);
    at = next;
  }
}
