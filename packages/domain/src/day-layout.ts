// How the entries of one day share its column in the day and week views.
import type { EntryDays, Piece } from "./entry-days.ts";
import type { TimeEntry } from "./records.ts";
import { dayKeyOf, MINUTE_MS, mondayIndex } from "./zone.ts";

/** A block shorter than this is drawn this long, and judged this long for overlaps. */
export const MIN_BLOCK_MS = 15 * MINUTE_MS;

export interface Block {
  entry: TimeEntry;
  /** The entry's part of the day, milliseconds since the epoch. */
  start: number;
  end: number;
  /** Fractions of the column: from its top, of its height, from its left, of its width. */
  top: number;
  height: number;
  left: number;
  width: number;
  lane: number;
  lanes: number;
}

interface Placed {
  piece: Piece;
  layoutEnd: number;
  lane: number;
}

/**
 * Lays out the pieces of one day [dayStart, dayEnd): overlapping pieces form a cluster whose lanes
 * split the width; a piece widens over the following lanes that nothing of its own time uses.
 */
export function layoutDay(pieces: readonly Piece[], dayStart: number, dayEnd: number): Block[] {
  const sorted = [...pieces].sort((a, b) => a.start - b.start || b.end - b.start - (a.end - a.start));
  const length = dayEnd - dayStart;
  const blocks: Block[] = [];
  let cluster: Placed[] = [];
  let laneEnds: number[] = [];
  let clusterEnd = -Infinity;

  const close = () => {
    const lanes = laneEnds.length;
    for (const placed of cluster) {
      let span = 1;
      for (let lane = placed.lane + 1; lane < lanes; lane++) {
        if (cluster.some((other) => other.lane === lane && overlaps(other, placed))) break;
        span++;
      }
      const { piece } = placed;
      blocks.push({
        entry: piece.entry,
        start: piece.start,
        end: piece.end,
        top: (piece.start - dayStart) / length,
        height: (Math.min(placed.layoutEnd, dayEnd) - piece.start) / length,
        left: placed.lane / lanes,
        width: span / lanes,
        lane: placed.lane,
        lanes,
      });
    }
    cluster = [];
    laneEnds = [];
  };

  for (const piece of sorted) {
    const layoutEnd = Math.max(piece.end, piece.start + MIN_BLOCK_MS);
    if (piece.start >= clusterEnd) close();
    let lane = laneEnds.findIndex((end) => end <= piece.start);
    if (lane === -1) lane = laneEnds.length;
    laneEnds[lane] = layoutEnd;
    cluster.push({ piece, layoutEnd, lane });
    clusterEnd = cluster.length === 1 ? layoutEnd : Math.max(clusterEnd, layoutEnd);
  }
  close();
  return blocks;
}

function overlaps(a: Placed, b: Placed): boolean {
  return a.piece.start < b.layoutEnd && b.piece.start < a.layoutEnd;
}

export interface HourMark {
  /** 0 to 23. */
  hour: number;
  /** Fraction of the column from its top. */
  at: number;
}

export interface DayColumn {
  day: string;
  dayNumber: number;
  /** The day's first instant and the next day's: 23 or 25 hours apart on a clock change. */
  start: number;
  end: number;
  blocks: Block[];
  /** Whole seconds tracked in the day. */
  seconds: number;
  /** Where each local hour begins within the column. */
  hours: HourMark[];
}

/** One column per day from `firstDay` on, running entries up to `now`. */
export function dayColumns(days: EntryDays, firstDay: number, count: number, now: number): DayColumn[] {
  const zone = days.zone;
  const columns: DayColumn[] = [];
  for (let dayNumber = firstDay; dayNumber < firstDay + count; dayNumber++) {
    const start = zone.dayStart(dayNumber);
    const end = zone.dayStart(dayNumber + 1);
    const pieces = days.pieces(dayNumber, now, start, end);
    const ms = pieces.reduce((sum, piece) => sum + (piece.end - piece.start), 0);
    columns.push({
      day: dayKeyOf(dayNumber),
      dayNumber,
      start,
      end,
      blocks: layoutDay(pieces, start, end),
      seconds: Math.round(ms / 1000),
      hours: hourMarks(days, start, end),
    });
  }
  return columns;
}

/** The Monday of the week a day belongs to. */
export function weekStart(dayNumber: number): number {
  return dayNumber - mondayIndex(dayNumber);
}

function hourMarks(days: EntryDays, start: number, end: number): HourMark[] {
  const zone = days.zone;
  const length = end - start;
  const marks: HourMark[] = [];
  for (let at = start; at < end; at = zone.nextHourCut(at)) {
    const wall = zone.wall(at);
    if (wall % 3_600_000 === 0 || at === start) marks.push({ hour: zone.hourOf(at), at: (at - start) / length });
  }
  return marks;
}
