// The day and week views: hours down the side, one column per day, entries as blocks that can be
// opened, moved and stretched, and empty time that can be dragged over to make a new entry.
import { formatDurationShort, MIN_BLOCK_MS, roundToGrid, type Block, type DayColumn, type TimeEntry } from "@wrenfield/domain";
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { clockOf, dayTotalLabel, shortDay } from "./texts.ts";

const HOUR_PX = 44;
const COLUMN_PX = HOUR_PX * 24;
/** The grid opens scrolled to this hour, the start of a working day. */
const FIRST_WORKING_HOUR = 8;
const SNAP_MINUTES = 15;
const SNAP_MS = SNAP_MINUTES * 60_000;
/** A press that moves less than this is a click, not a drag. */
const DRAG_THRESHOLD_PX = 4;

export interface EntryLook {
  label: string;
  /** The project's colour, or none. */
  color: string | null;
}

interface Props {
  columns: DayColumn[];
  now: number;
  today: string;
  look(entry: TimeEntry): EntryLook;
  onOpen(entry: TimeEntry): void;
  onCreate(start: number, end: number): void;
  onChange(entry: TimeEntry, start: number, end: number): void;
  onPickDay?(day: string): void;
}

type Drag =
  | { kind: "create"; column: number; anchor: number; at: number }
  | { kind: "move"; entry: TimeEntry; x: number; y: number; anchor: number; delta: number; moved: boolean }
  | { kind: "resize"; entry: TimeEntry; end: number };

const snap = (ms: number) => roundToGrid(new Date(ms), SNAP_MINUTES).getTime();

export function TimeGrid({ columns, now, today, look, onOpen, onCreate, onChange, onPickDay }: Props) {
  const scroller = useRef<HTMLDivElement>(null);
  const columnRefs = useRef<(HTMLDivElement | null)[]>([]);
  const [drag, setDrag] = useState<Drag | null>(null);
  const dragRef = useRef<Drag | null>(null);
  const update = (next: Drag | null) => {
    dragRef.current = next;
    setDrag(next);
  };

  useLayoutEffect(() => {
    if (scroller.current) scroller.current.scrollTop = FIRST_WORKING_HOUR * HOUR_PX - 8;
  }, []);

  /** The instant at a height of a column, within its day. */
  const instantIn = (index: number, clientY: number): number => {
    const column = columns[index]!;
    const rect = columnRefs.current[index]!.getBoundingClientRect();
    const fraction = Math.min(1, Math.max(0, (clientY - rect.top) / rect.height));
    return column.start + fraction * (column.end - column.start);
  };

  /** The column under a point and the instant there, or none outside the columns. */
  const pointAt = (clientX: number, clientY: number): { column: number; at: number } | null => {
    for (let i = 0; i < columns.length; i++) {
      const rect = columnRefs.current[i]?.getBoundingClientRect();
      if (rect && clientX >= rect.left && clientX < rect.right) return { column: i, at: instantIn(i, clientY) };
    }
    return null;
  };

  const startCreate = (event: PointerEvent<HTMLDivElement>, column: number) => {
    if (event.button !== 0 || event.target !== event.currentTarget) return;
    event.currentTarget.setPointerCapture(event.pointerId);
    const anchor = Math.floor(instantIn(column, event.clientY) / SNAP_MS) * SNAP_MS;
    update({ kind: "create", column, anchor, at: anchor });
  };

  const startMove = (event: PointerEvent<HTMLElement>, block: Block) => {
    if (event.button !== 0) return;
    const point = pointAt(event.clientX, event.clientY);
    if (!point) return;
    event.currentTarget.setPointerCapture(event.pointerId);
    update({ kind: "move", entry: block.entry, x: event.clientX, y: event.clientY, anchor: point.at, delta: 0, moved: false });
  };

  const startResize = (event: PointerEvent<HTMLElement>, block: Block) => {
    if (event.button !== 0) return;
    event.stopPropagation();
    event.currentTarget.setPointerCapture(event.pointerId);
    update({ kind: "resize", entry: block.entry, end: block.entry.end!.getTime() });
  };

  const onPointerMove = (event: PointerEvent<HTMLElement>) => {
    const current = dragRef.current;
    if (!current) return;
    if (current.kind === "create") {
      // A new entry stays within the day it was started on.
      const column = columns[current.column]!;
      update({ ...current, at: Math.min(column.end, Math.max(column.start, snap(instantIn(current.column, event.clientY)))) });
    } else if (current.kind === "move") {
      const point = pointAt(event.clientX, event.clientY);
      const moved = current.moved || Math.hypot(event.clientX - current.x, event.clientY - current.y) >= DRAG_THRESHOLD_PX;
      const delta = point ? Math.round((point.at - current.anchor) / SNAP_MS) * SNAP_MS : current.delta;
      update({ ...current, moved, delta });
    } else {
      const point = pointAt(event.clientX, event.clientY);
      if (!point) return;
      const start = current.entry.start.getTime();
      update({ ...current, end: Math.max(start + SNAP_MS, snap(point.at)) });
    }
  };

  const onPointerUp = () => {
    const current = dragRef.current;
    update(null);
    if (!current) return;
    if (current.kind === "create") {
      const start = Math.min(current.anchor, current.at);
      const end = Math.max(current.anchor, current.at);
      if (end - start >= SNAP_MS) onCreate(start, end);
    } else if (current.kind === "move") {
      if (!current.moved) onOpen(current.entry);
      else if (current.delta !== 0 && current.entry.end) {
        onChange(current.entry, current.entry.start.getTime() + current.delta, current.entry.end.getTime() + current.delta);
      }
    } else if (current.end !== current.entry.end!.getTime()) {
      onChange(current.entry, current.entry.start.getTime(), current.end);
    }
  };

  const onBlockKey = (event: KeyboardEvent<HTMLElement>, entry: TimeEntry) => {
    if (!event.altKey || !entry.end || (event.key !== "ArrowUp" && event.key !== "ArrowDown")) return;
    event.preventDefault();
    event.stopPropagation();
    const step = event.key === "ArrowUp" ? -SNAP_MS : SNAP_MS;
    const start = entry.start.getTime();
    const end = entry.end.getTime();
    if (event.shiftKey) onChange(entry, start, Math.max(start + SNAP_MS, end + step));
    else onChange(entry, start + step, end + step);
  };

  // A drag ends even when the pointer is let go outside the window.
  useEffect(() => {
    if (!drag) return;
    const cancel = () => update(null);
    window.addEventListener("blur", cancel);
    return () => window.removeEventListener("blur", cancel);
  }, [drag !== null]);

  const ghost = ghostOf(drag);
  const hourLabels = Array.from({ length: 24 }, (_, hour) => hour);

  return (
    <div className={`time-grid${columns.length === 1 ? " single" : ""}`} style={{ ["--columns" as string]: columns.length }}>
      <div className="time-grid-head" role="row">
        <div className="time-gutter" />
        {columns.map((column) => {
          const label = shortDay(column.day);
          return (
            <div key={column.day} className={`time-grid-day${column.day === today ? " today" : ""}`} role="columnheader">
              {onPickDay ? (
                <button type="button" className="link-button" onClick={() => onPickDay(column.day)} aria-label={dayTotalLabel(column.day, column.seconds)}>
                  {label}
                </button>
              ) : (
                <span aria-label={dayTotalLabel(column.day, column.seconds)}>{label}</span>
              )}
              <span className="time-grid-total">{column.seconds > 0 ? formatDurationShort(column.seconds) : ""}</span>
            </div>
          );
        })}
      </div>
      <div className="time-grid-scroll" ref={scroller}>
        <div className="time-grid-body" style={{ height: COLUMN_PX }} onPointerMove={onPointerMove} onPointerUp={onPointerUp} onPointerCancel={() => update(null)}>
          <div className="time-gutter" aria-hidden="true">
            {hourLabels.map((hour) => (
              <span key={hour} className="hour-label" style={{ top: hour * HOUR_PX }}>
                {hour === 0 ? "" : `${String(hour).padStart(2, "0")}:00`}
              </span>
            ))}
          </div>
          {columns.map((column, index) => (
            <div
              key={column.day}
              ref={(element) => {
                columnRefs.current[index] = element;
              }}
              className={`time-column${column.day === today ? " today" : ""}`}
              data-day={column.day}
              onPointerDown={(event) => startCreate(event, index)}
              onDoubleClick={(event) => {
                if (event.target !== event.currentTarget) return;
                const point = pointAt(event.clientX, event.clientY);
                if (point) {
                  const start = Math.floor(point.at / SNAP_MS) * SNAP_MS;
                  onCreate(start, start + 4 * SNAP_MS);
                }
              }}
            >
              {column.hours.map((mark) => (
                <span key={mark.at} className="hour-line" style={{ top: `${mark.at * 100}%` }} aria-hidden="true" />
              ))}
              {column.blocks.map((block) => (
                <EntryBlock
                  key={`${block.entry.id}-${block.start}`}
                  block={block}
                  look={look(block.entry)}
                  dragging={drag !== null && drag.kind !== "create" && drag.entry.id === block.entry.id && (drag.kind === "resize" || drag.moved)}
                  onPointerDown={(event) => startMove(event, block)}
                  onResizeDown={(event) => startResize(event, block)}
                  onKeyDown={(event) => onBlockKey(event, block.entry)}
                  onOpen={() => onOpen(block.entry)}
                />
              ))}
              {ghost && <Ghost column={column} ghost={ghost} create={drag?.kind === "create"} />}
              {column.day === today && now >= column.start && now < column.end && (
                <span className="now-line" style={{ top: `${((now - column.start) / (column.end - column.start)) * 100}%` }} aria-hidden="true" />
              )}
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}

interface GhostSpan {
  start: number;
  end: number;
}

function ghostOf(drag: Drag | null): GhostSpan | null {
  if (!drag) return null;
  if (drag.kind === "create") return { start: Math.min(drag.anchor, drag.at), end: Math.max(drag.anchor, drag.at) };
  if (drag.kind === "resize") return { start: drag.entry.start.getTime(), end: drag.end };
  if (!drag.moved || !drag.entry.end) return null;
  return { start: drag.entry.start.getTime() + drag.delta, end: drag.entry.end.getTime() + drag.delta };
}

function Ghost({ column, ghost, create }: { column: DayColumn; ghost: GhostSpan; create: boolean }) {
  const start = Math.max(ghost.start, column.start);
  const end = Math.min(Math.max(ghost.end, ghost.start + MIN_BLOCK_MS), column.end);
  if (end <= start) return null;
  const length = column.end - column.start;
  return (
    <div className={`time-ghost${create ? " create" : ""}`} style={{ top: `${((start - column.start) / length) * 100}%`, height: `${((end - start) / length) * 100}%` }}>
      {start === ghost.start && (
        <span>
          {clockOf(ghost.start)} – {clockOf(ghost.end)}
        </span>
      )}
    </div>
  );
}

interface BlockProps {
  block: Block;
  look: EntryLook;
  dragging: boolean;
  onPointerDown(event: PointerEvent<HTMLElement>): void;
  onResizeDown(event: PointerEvent<HTMLElement>): void;
  onKeyDown(event: KeyboardEvent<HTMLElement>): void;
  onOpen(): void;
}

function EntryBlock({ block, look, dragging, onPointerDown, onResizeDown, onKeyDown, onOpen }: BlockProps) {
  const { entry } = block;
  const running = entry.end === null;
  const endsHere = entry.end !== null && block.end === entry.end.getTime();
  const time = `${clockOf(entry.start.getTime())} – ${running ? "now" : clockOf(entry.end!.getTime())}`;
  const seconds = Math.round((block.end - block.start) / 1000);
  const short = block.height * COLUMN_PX < 34;
  return (
    <button
      type="button"
      className={`cal-block${running ? " running" : ""}${dragging ? " dragging" : ""}${short ? " short" : ""}`}
      style={{
        top: `${block.top * 100}%`,
        height: `${block.height * 100}%`,
        left: `calc(${block.left * 100}% + 1px)`,
        width: `calc(${block.width * 100}% - 3px)`,
        ["--block-color" as string]: look.color ?? "var(--muted)",
      }}
      aria-label={`${look.label}, ${time}, ${formatDurationShort(seconds)}`}
      title={`${look.label}\n${time}`}
      onPointerDown={running ? undefined : onPointerDown}
      onClick={(event) => {
        // Mouse presses are handled as drags; a click here comes from the keyboard or a running entry.
        if (event.detail === 0 || running) onOpen();
      }}
      onKeyDown={onKeyDown}
    >
      <span className="cal-block-label">{look.label}</span>
      {!short && <span className="cal-block-time">{time}</span>}
      {endsHere && <span className="cal-resize" onPointerDown={onResizeDown} aria-hidden="true" />}
    </button>
  );
}
