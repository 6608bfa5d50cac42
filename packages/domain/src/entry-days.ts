// Time entries indexed by local day, built once per change of the entries so that every view
// (a week, a month, a year, an Insights range) reads only the days it shows.
import type { TimeEntry } from "./records.ts";
import { HELD_LIMIT_MS } from "./time-entries.ts";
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
  /** Stopped entries that end on the day by the session seconds they end with, when first asked. */
  endings: Map<number, TimeEntry[]> | null;
  /** Milliseconds of the stopped entries per project, when first asked. */
  projects: Map<string, number> | null;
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
  /** What `resumedFrom` found for each entry asked about, so that a recompute only looks it up. */
  private readonly resumed = new Map<TimeEntry, TimeEntry | null>();

  constructor(
    entries: Iterable<TimeEntry>,
    readonly zone: TimeZone,
  ) {
    // A copy: the store's own ordered list changes in place.
    const list = [...entries];
    this.entries = isSorted(list) ? list : list.sort(byStart);
    // Entries come by start, mostly many to a day: the day at hand is kept rather than looked up.
    let bucket: DayBucket = { from: Infinity, to: -Infinity, stopped: [], ms: 0, starting: [], hours: null, endings: null, projects: null };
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
    this.visit(day, now, from, to, (entry, start, end) => pieces.push({ entry, start, end }));
    if (this.running.length > 0) pieces.sort((a, b) => a.start - b.start);
    return pieces;
  }

  /**
   * Calls `take` with each entry's part of the day within [from, to), running entries up to
   * `now`: the stopped ones by start, then the running ones. Nothing is allocated per entry.
   */
  visit(day: number, now: number, from: number, to: number, take: (entry: TimeEntry, start: number, end: number) => void): void {
    const bucket = this.buckets.get(day);
    const dayFrom = Math.max(from, bucket ? bucket.from : this.zone.dayStart(day));
    const dayTo = Math.min(to, bucket ? bucket.to : this.zone.dayStart(day + 1));
    if (bucket) for (const entry of bucket.stopped) clip(entry, entry.end!.getTime(), dayFrom, dayTo, take);
    for (const entry of this.running) clip(entry, now, dayFrom, dayTo, take);
  }

  /**
   * Milliseconds of the day's entries within [from, to), running entries up to `now`; adds each
   * local hour's share to `hours` when given. Whole days are read from the index without cutting.
   */
  measure(day: number, now: number, from: number, to: number, hours?: Float64Array): number {
    const bucket = this.buckets.get(day);
    let ms = 0;
    const add = (_entry: TimeEntry, start: number, end: number) => {
      ms += end - start;
      if (hours && end > start) cutAtHours(this.zone, start, end, (hour, part) => (hours[hour]! += part));
    };
    if (bucket && from <= bucket.from && bucket.to <= to) {
      ms += bucket.ms;
      if (hours && bucket.ms > 0) {
        const own = this.stoppedHours(bucket);
        for (let hour = 0; hour < 24; hour++) hours[hour]! += own[hour]!;
      }
      const dayFrom = Math.max(from, bucket.from);
      const dayTo = Math.min(to, bucket.to);
      for (const entry of this.running) clip(entry, now, dayFrom, dayTo, add);
    } else {
      this.visit(day, now, from, to, add);
    }
    return ms;
  }

  /** Adds the milliseconds of the day within [from, to) to `sums` under each entry's project. */
  addByProject(day: number, now: number, from: number, to: number, sums: Map<string, number>): void {
    const add = (entry: TimeEntry, start: number, end: number) => sums.set(entry.project, (sums.get(entry.project) ?? 0) + (end - start));
    const bucket = this.buckets.get(day);
    if (bucket && from <= bucket.from && bucket.to <= to) {
      if (!bucket.projects) {
        const own = new Map<string, number>();
        for (const entry of bucket.stopped) clip(entry, entry.end!.getTime(), bucket.from, bucket.to, (e, start, end) => own.set(e.project, (own.get(e.project) ?? 0) + (end - start)));
        bucket.projects = own;
      }
      for (const [project, ms] of bucket.projects) sums.set(project, (sums.get(project) ?? 0) + ms);
      for (const entry of this.running) clip(entry, now, bucket.from, bucket.to, add);
    } else {
      this.visit(day, now, from, to, add);
    }
  }

  /** Entries that start on the day, running ones included, oldest first. */
  startingOn(day: number): readonly TimeEntry[] {
    return this.buckets.get(day)?.starting ?? [];
  }

  /**
   * The entry that `entry` resumed, when it ended at most 12 hours before `entry` started (a
   * session stops being held then): of the stopped entries whose carried and own seconds come
   * within a second of the seconds `entry` carries and that ended no later than a second after its
   * start, the one that ended last.
   */
  resumedFrom(entry: TimeEntry): TimeEntry | null {
    if (entry.carriedSec <= 0) return null;
    let found = this.resumed.get(entry);
    if (found === undefined) {
      found = this.findResumed(entry);
      this.resumed.set(entry, found);
    }
    return found;
  }

  private findResumed(entry: TimeEntry): TimeEntry | null {
    const latestEnd = entry.start.getTime() + 1000;
    const earliestEnd = entry.start.getTime() - HELD_LIMIT_MS;
    let found: TimeEntry | null = null;
    let foundEnd = -Infinity;
    // An entry that ends at a midnight is filed under the day before it.
    const firstDay = this.zone.dayNumber(earliestEnd) - 1;
    for (let day = this.zone.dayNumber(latestEnd); day >= firstDay; day--) {
      const bucket = this.buckets.get(day);
      if (!bucket) continue;
      const endings = this.endingsOf(bucket);
      for (let near = -1; near <= 1; near++) {
        for (const candidate of endings.get(entry.carriedSec + near) ?? []) {
          const end = candidate.end!.getTime();
          if (end > latestEnd || end < earliestEnd || end <= foundEnd || candidate === entry) continue;
          found = candidate;
          foundEnd = end;
        }
      }
    }
    return found;
  }

  private endingsOf(bucket: DayBucket): Map<number, TimeEntry[]> {
    if (!bucket.endings) {
      const endings = new Map<number, TimeEntry[]>();
      for (const entry of bucket.stopped) {
        if (entry.end!.getTime() > bucket.to) continue;
        const seconds = entry.carriedSec + entry.durationSec;
        const list = endings.get(seconds);
        if (list) list.push(entry);
        else endings.set(seconds, [entry]);
      }
      bucket.endings = endings;
    }
    return bucket.endings;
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

  private bucket(day: number): DayBucket {
    let bucket = this.buckets.get(day);
    if (!bucket) {
      bucket = { from: this.zone.dayStart(day), to: this.zone.dayStart(day + 1), stopped: [], ms: 0, starting: [], hours: null, endings: null, projects: null };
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

/** Gives `take` the part of [entry's start, end] within [from, to), when there is one. */
function clip(entry: TimeEntry, end: number, from: number, to: number, take: (entry: TimeEntry, start: number, end: number) => void): void {
  const start = entry.start.getTime();
  if (end < start) return;
  if (start === end) {
    if (start >= from && start < to) take(entry, start, end);
    return;
  }
  const clippedStart = start > from ? start : from;
  const clippedEnd = end < to ? end : to;
  if (clippedEnd > clippedStart) take(entry, clippedStart, clippedEnd);
}

/**
 * The entry's interval within [from, to): from its start to its end, or to `now` while it runs;
 * none when nothing of it is left. An entry of no length is kept when its start lies in the range.
 */
export function clipEntry(entry: TimeEntry, from: number, to: number, now: number): Piece | null {
  let piece: Piece | null = null;
  clip(entry, entry.end === null ? now : entry.end.getTime(), from, to, (_entry, start, end) => (piece = { entry, start, end }));
  return piece;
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
