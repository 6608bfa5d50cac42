// Local time in a named time zone. The platform's time-zone data (Intl) is asked once per stretch
// of constant offset and remembered, so that cutting a hundred thousand entries at local
// midnights and hours costs arithmetic, not a date formatter per cut.
import { formatDay } from "./days.ts";

export const MINUTE_MS = 60_000;
export const HOUR_MS = 3_600_000;
export const DAY_MS = 86_400_000;

/** Offsets are read a year at a time... */
const CHUNK_MS = 364 * DAY_MS;
/** ...by sampling every few days: no zone has changed its offset twice within that. */
const SAMPLE_MS = 4 * DAY_MS;

interface Stretch {
  /** First instant of the stretch. */
  start: number;
  /** First instant after it. */
  end: number;
  /** Milliseconds to add to an instant to get its local wall-clock time written as UTC. */
  offset: number;
}

const zones = new Map<string, TimeZone>();

export class TimeZone {
  private readonly chunks = new Map<number, Stretch[]>();
  private readonly dayStarts = new Map<number, number>();
  private last: Stretch = { start: 0, end: 0, offset: 0 };

  private constructor(
    readonly name: string,
    private readonly format: Intl.DateTimeFormat,
  ) {}

  /** The zone of an IANA name ("Europe/Berlin", "UTC"); throws a RangeError for an unknown name. */
  static of(name: string): TimeZone {
    let zone = zones.get(name);
    if (!zone) {
      const format = new Intl.DateTimeFormat("en-US", {
        timeZone: name,
        hourCycle: "h23",
        year: "numeric",
        month: "numeric",
        day: "numeric",
        hour: "numeric",
        minute: "numeric",
        second: "numeric",
      });
      zone = new TimeZone(name, format);
      zones.set(name, zone);
    }
    return zone;
  }

  /** The zone the page runs in. */
  static page(): TimeZone {
    let name = "UTC";
    try {
      name = Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";
    } catch {
      // An engine without time-zone data works in UTC.
    }
    return TimeZone.of(name);
  }

  offsetAt(ms: number): number {
    return this.stretch(ms).offset;
  }

  /** The instant's local wall-clock time, as milliseconds since the epoch read as UTC. */
  wall(ms: number): number {
    return ms + this.stretch(ms).offset;
  }

  /** The local day of an instant as a whole number of days since 1970-01-01. */
  dayNumber(ms: number): number {
    return Math.floor(this.wall(ms) / DAY_MS);
  }

  /** The first instant of a local day (after the gap when a clock change skips its midnight). */
  dayStart(dayNumber: number): number {
    let start = this.dayStarts.get(dayNumber);
    if (start === undefined) {
      start = this.instantOf(dayNumber * DAY_MS);
      this.dayStarts.set(dayNumber, start);
    }
    return start;
  }

  /** The instant of a wall-clock time on a local day, given as minutes after its midnight. */
  localTime(day: string, minutes: number): number {
    return this.instantOf(dayNumberOf(day) * DAY_MS + minutes * MINUTE_MS);
  }

  /** The local day of an instant, "YYYY-MM-DD". */
  dayKey(ms: number): string {
    return dayKeyOf(this.dayNumber(ms));
  }

  /** The local hour of the day, 0 to 23. */
  hourOf(ms: number): number {
    const wall = this.wall(ms);
    return Math.floor((wall - Math.floor(wall / DAY_MS) * DAY_MS) / HOUR_MS);
  }

  /** The next instant after `ms` where a local hour begins or the offset changes. */
  nextHourCut(ms: number): number {
    const stretch = this.stretch(ms);
    const wall = ms + stretch.offset;
    const nextHour = (Math.floor(wall / HOUR_MS) + 1) * HOUR_MS - stretch.offset;
    return Math.min(nextHour, stretch.end);
  }

  /**
   * The instant of a local wall-clock time: the earlier one when a clock change repeats it, the
   * end of the gap when a clock change skips it.
   */
  instantOf(wall: number): number {
    const before = this.offsetAt(wall - DAY_MS);
    const after = this.offsetAt(wall + DAY_MS);
    if (before === after) return wall - before;
    const early = wall - before;
    const late = wall - after;
    const earlyFits = this.offsetAt(early) === before;
    const lateFits = this.offsetAt(late) === after;
    if (earlyFits && lateFits) return Math.min(early, late);
    if (earlyFits) return early;
    if (lateFits) return late;
    return this.stretch(Math.max(early, late)).start;
  }

  private stretch(ms: number): Stretch {
    const last = this.last;
    if (ms >= last.start && ms < last.end) return last;
    const key = Math.floor(ms / CHUNK_MS);
    let chunk = this.chunks.get(key);
    if (!chunk) {
      chunk = this.readChunk(key * CHUNK_MS);
      this.chunks.set(key, chunk);
    }
    let found = chunk[0]!;
    for (const stretch of chunk) if (stretch.start <= ms) found = stretch;
    this.last = found;
    return found;
  }

  /** The stretches of constant offset in [from, from + CHUNK_MS). */
  private readChunk(from: number): Stretch[] {
    const to = from + CHUNK_MS;
    const stretches: Stretch[] = [];
    let start = from;
    let offset = this.readOffset(from);
    for (let at = from; at < to; ) {
      const next = Math.min(at + SAMPLE_MS, to - 1000);
      const nextOffset = this.readOffset(next);
      if (nextOffset !== offset) {
        const change = this.findChange(at, next, offset);
        stretches.push({ start, end: change, offset });
        start = change;
        offset = this.readOffset(change);
        at = change;
      } else {
        at = next === to - 1000 ? to : next;
      }
    }
    stretches.push({ start, end: to, offset });
    return stretches;
  }

  /** The first whole second in (lo, hi] whose offset differs from `offset` (at lo). */
  private findChange(lo: number, hi: number, offset: number): number {
    let low = Math.floor(lo / 1000);
    let high = Math.ceil(hi / 1000);
    while (high - low > 1) {
      const mid = Math.floor((low + high) / 2);
      if (this.readOffset(mid * 1000) === offset) low = mid;
      else high = mid;
    }
    return high * 1000;
  }

  private readOffset(ms: number): number {
    const fields = { year: 0, month: 1, day: 1, hour: 0, minute: 0, second: 0 };
    for (const part of this.format.formatToParts(ms)) {
      if (part.type in fields) fields[part.type as keyof typeof fields] = Number(part.value);
    }
    const local = Date.UTC(fields.year, fields.month - 1, fields.day, fields.hour, fields.minute, fields.second);
    return local - Math.floor(ms / 1000) * 1000;
  }
}

/** "YYYY-MM-DD" of a day number. */
export function dayKeyOf(dayNumber: number): string {
  const date = new Date(dayNumber * DAY_MS);
  return formatDay(date.getUTCFullYear(), date.getUTCMonth(), date.getUTCDate());
}

/** The day number of "YYYY-MM-DD". */
export function dayNumberOf(day: string): number {
  const [y, m, d] = day.split("-").map(Number) as [number, number, number];
  return Math.round(Date.UTC(y, m - 1, d) / DAY_MS);
}

/** 0 for Monday to 6 for Sunday. */
export function mondayIndex(dayNumber: number): number {
  // 1970-01-01 was a Thursday.
  return (((dayNumber + 3) % 7) + 7) % 7;
}
