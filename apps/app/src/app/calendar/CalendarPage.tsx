// /app/calendar: the day, week, month and year views, with the view and the day in the address
// so that back and forward work.
import {
  dayColumns,
  dayNumberOf,
  entryLabel,
  isDay,
  monthGrid,
  stepView,
  viewSpan,
  yearView,
  type CalendarView,
  type TimeEntry,
} from "@wrenfield/domain";
import { useMemo, useState } from "react";
import { useSearchParams } from "react-router-dom";
import { swatch } from "../../popover/texts.ts";
import { useEntryDays, useMinute } from "../entry-days.ts";
import { useStore } from "../hooks.ts";
import { EntryEditor } from "../shared/EntryEditor.tsx";
import { useShortcut } from "../shared/shortcuts.tsx";
import { useToast } from "../shared/Toast.tsx";
import { MonthView } from "./MonthView.tsx";
import { TimeGrid, type EntryLook } from "./TimeGrid.tsx";
import { clockOf, shortDay, ENTRY_MOVED, ENTRY_RESIZED, NEW_ENTRY, NEXT, PREVIOUS, TODAY, UNDO, VIEW_LABELS, viewTitle } from "./texts.ts";
import { YearView } from "./YearView.tsx";
import "./calendar.css";

const VIEWS: CalendarView[] = ["day", "week", "month", "year"];

/** The entry the editor shows, or a new one with its first values. */
interface Editing {
  entry: TimeEntry | null;
  initial?: { start: Date; end: Date };
}

export function CalendarPage() {
  const store = useStore(["projects", "clients"]);
  const days = useEntryDays();
  const now = useMinute();
  const zone = days.zone;
  const today = zone.dayKey(now);
  const [params, setParams] = useSearchParams();
  const view = VIEWS.find((name) => name === params.get("view")) ?? "week";
  const requested = params.get("day");
  const day = requested && isDay(requested) ? requested : today;
  const span = viewSpan(view, day);
  const toast = useToast();
  const [editing, setEditing] = useState<Editing | null>(null);

  const go = (nextView: CalendarView, nextDay: string) => setParams({ view: nextView, day: nextDay });
  useShortcut("d", "Show the day", () => go("day", day));
  useShortcut("w", "Show the week", () => go("week", day));
  useShortcut("m", "Show the month", () => go("month", day));
  useShortcut("y", "Show the year", () => go("year", day));
  useShortcut("ArrowLeft", `${PREVIOUS} ${view}`, () => go(view, stepView(view, day, -1)));
  useShortcut("ArrowRight", `${NEXT} ${view}`, () => go(view, stepView(view, day, 1)));
  useShortcut("t", "Go to today", () => go(view, today));

  const projects = store.projects.list({ includeArchived: true });
  const byId = useMemo(() => new Map(projects.map((project) => [project.id, project])), [projects]);
  const colorOf = (projectId: string) => {
    const project = byId.get(projectId);
    return project ? swatch(project.color) : null;
  };
  const look = (entry: TimeEntry): EntryLook => ({ label: entryLabel(entry, (id) => byId.get(id)?.name), color: colorOf(entry.project) });

  /** Runs a change of the store; a refusal shows in the toast. */
  const attempt = (change: () => void): boolean => {
    try {
      change();
      return true;
    } catch (failure) {
      toast.show({ message: failure instanceof Error ? failure.message : String(failure) });
      return false;
    }
  };
  const move = (entry: TimeEntry, start: number, end: number) => {
    const before = { start: entry.start, end: entry.end };
    if (!attempt(() => store.timeEntries.update(entry.id, { start: new Date(start), end: new Date(end) }))) return;
    const moved = entry.start.getTime() !== start;
    toast.show({
      message: `${moved ? ENTRY_MOVED : ENTRY_RESIZED} ${shortDay(zone.dayKey(start))}, ${clockOf(start)} – ${clockOf(end)}.`,
      action: { label: UNDO, run: () => attempt(() => store.timeEntries.update(entry.id, before)) },
    });
  };
  const create = (start: number, end: number) => setEditing({ entry: null, initial: { start: new Date(start), end: new Date(end) } });

  const title = viewTitle(view, span.first, span.last);
  const first = dayNumberOf(span.first);

  return (
    <div className="page calendar-page">
      <div className="calendar-bar">
        <h1>{title}</h1>
        <div className="calendar-nav">
          <button type="button" aria-label={PREVIOUS} title={`${PREVIOUS} (←)`} onClick={() => go(view, stepView(view, day, -1))}>
            ‹
          </button>
          <button type="button" onClick={() => go(view, today)} title={`${TODAY} (T)`}>
            {TODAY}
          </button>
          <button type="button" aria-label={NEXT} title={`${NEXT} (→)`} onClick={() => go(view, stepView(view, day, 1))}>
            ›
          </button>
        </div>
        <div className="segmented" role="group" aria-label="View">
          {VIEWS.map((name) => (
            <button key={name} type="button" aria-pressed={view === name} title={`${VIEW_LABELS[name]} (${name[0]!.toUpperCase()})`} onClick={() => go(name, day)}>
              {VIEW_LABELS[name]}
            </button>
          ))}
        </div>
        <button type="button" className="primary" title={`${NEW_ENTRY} (N)`} onClick={() => setEditing({ entry: null })}>
          {NEW_ENTRY}
        </button>
      </div>
      {(view === "day" || view === "week") && (
        <TimeGrid
          columns={dayColumns(days, first, view === "day" ? 1 : 7, now)}
          now={now}
          today={today}
          look={look}
          onOpen={(entry) => setEditing({ entry })}
          onCreate={create}
          onChange={move}
          onPickDay={view === "week" ? (picked) => go("day", picked) : undefined}
        />
      )}
      {view === "month" && (
        <MonthView
          weeks={monthGrid(days, Number(span.first.slice(0, 4)), Number(span.first.slice(5, 7)) - 1, now, (id) => byId.get(id)?.name)}
          colorOf={colorOf}
          onOpenDay={(picked) => go("day", picked)}
          onNewEntry={(picked) => create(zone.localTime(picked, 9 * 60), zone.localTime(picked, 10 * 60))}
        />
      )}
      {view === "year" && (
        <YearView year={yearView(days, Number(span.first.slice(0, 4)), now)} onOpenDay={(picked) => go("day", picked)} onOpenMonth={(picked) => go("month", picked)} />
      )}
      {editing && <EntryEditor entry={editing.entry} initial={editing.initial} onClose={() => setEditing(null)} />}
    </div>
  );
}
