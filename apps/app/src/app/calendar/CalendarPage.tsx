// /app/calendar: the day, week, month and year views, with the view and the day in the address
// so that back and forward work.
import {
  dayColumns,
  dayNumberOf,
  isDay,
  monthGrid,
  stepView,
  viewSpan,
  yearView,
  type CalendarView,
  type TimeEntry,
} from "@wrenfield/domain";
import { useEffect, useMemo } from "react";
import { useSearchParams } from "react-router-dom";
import { useEntryDays } from "../entry-days.ts";
import { useStore } from "../hooks.ts";
import { useMinute } from "../use-minute.ts";
import { MonthView } from "./MonthView.tsx";
import { TimeGrid, type EntryLook } from "./TimeGrid.tsx";
import { NEW_ENTRY, NEXT, PREVIOUS, TODAY, VIEW_KEYS, VIEW_LABELS, viewTitle } from "./texts.ts";
import { YearView } from "./YearView.tsx";
import { projectColor, useEntryEditor } from "./pending-shared.ts";
import "./calendar.css";

const VIEWS: CalendarView[] = ["day", "week", "month", "year"];

/** Keys typed into a field or with a modifier belong to something else. */
function isTyping(event: KeyboardEvent): boolean {
  const target = event.target as HTMLElement | null;
  if (event.metaKey || event.ctrlKey || event.altKey) return true;
  if (!target) return false;
  return target.isContentEditable || ["INPUT", "TEXTAREA", "SELECT"].includes(target.tagName) || target.closest("[role=dialog]") !== null;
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
  const editor = useEntryEditor();

  const go = (nextView: CalendarView, nextDay: string) => setParams({ view: nextView, day: nextDay });

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (isTyping(event)) return;
      const key = event.key.toLowerCase();
      if (VIEW_KEYS[key]) go(VIEW_KEYS[key]!, day);
      else if (event.key === "ArrowLeft") go(view, stepView(view, day, -1));
      else if (event.key === "ArrowRight") go(view, stepView(view, day, 1));
      else if (key === "t") go(view, today);
      else if (key === "n") editor.create(newEntrySpan(now));
      else return;
      event.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  const projects = store.projects.list({ includeArchived: true });
  const byId = useMemo(() => new Map(projects.map((project) => [project.id, project])), [projects]);
  const colorOf = (projectId: string) => {
    const project = byId.get(projectId);
    return project ? projectColor(project.color) : null;
  };
  const look = (entry: TimeEntry): EntryLook => ({
    label: entry.description.trim() || byId.get(entry.project)?.name || "No description",
    color: colorOf(entry.project),
  });

  const move = (entry: TimeEntry, start: number, end: number) => {
    const before = { start: entry.start, end: entry.end };
    store.timeEntries.update(entry.id, { start: new Date(start), end: new Date(end) });
    editor.notify("Entry moved", () => store.timeEntries.update(entry.id, before));
  };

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
        <button type="button" className="primary" title={`${NEW_ENTRY} (N)`} onClick={() => editor.create(newEntrySpan(now))}>
          {NEW_ENTRY}
        </button>
      </div>
      {(view === "day" || view === "week") && (
        <TimeGrid
          columns={dayColumns(days, first, view === "day" ? 1 : 7, now)}
          now={now}
          today={today}
          look={look}
          onOpen={(entry) => editor.open(entry)}
          onCreate={(start, end) => editor.create({ start, end })}
          onChange={move}
          onPickDay={view === "week" ? (picked) => go("day", picked) : undefined}
        />
      )}
      {view === "month" && (
        <MonthView
          weeks={monthGrid(days, Number(span.first.slice(0, 4)), Number(span.first.slice(5, 7)) - 1, now, (id) => byId.get(id)?.name)}
          colorOf={colorOf}
          onOpenDay={(picked) => go("day", picked)}
          onNewEntry={(picked) => editor.create({ start: zone.localTime(picked, 9 * 60), end: zone.localTime(picked, 10 * 60) })}
        />
      )}
      {view === "year" && (
        <YearView year={yearView(days, Number(span.first.slice(0, 4)), now)} onOpenDay={(picked) => go("day", picked)} onOpenMonth={(picked) => go("month", picked)} />
      )}
    </div>
  );
}

/** A new entry from the keyboard or the button: the hour before now, on the quarter hour. */
function newEntrySpan(now: number): { start: number; end: number } {
  const end = Math.round(now / 900_000) * 900_000;
  return { start: end - 3_600_000, end };
}
