// The entry editor: one dialog for editing an entry and for adding one by hand, used by the
// timeline, the calendar and the N shortcut. Every change goes through the store's operations.
import {
  addDays,
  atLocalTime,
  daysBetween,
  draftOf,
  DURATION_INVALID,
  endAfterDuration,
  formatDurationClock,
  GRID_MINUTES,
  readTypedDuration,
  resolveDraft,
  roundToGrid,
  snapTime,
  type DraftField,
  type EntryDraft,
  type ExpandedTimeEntry,
  type Target,
  type TimeEntry,
} from "@wrenfield/domain";
import { useId, useMemo, useState, type FormEvent } from "react";
import { useServices, useStore } from "../hooks.ts";
import { Dialog } from "./Dialog.tsx";
import { useEntryActions } from "./entry-actions.ts";
import { PickerDialog } from "./Picker.tsx";
import { setPreferences, usePreferences } from "./preferences.ts";
import { ProjectLabel } from "./ProjectLabel.tsx";
import "./shared.css";

const HOUR_MS = 3_600_000;

export interface EntryEditorProps {
  /** The entry to edit; none (or absent) adds a new, ended entry. */
  entry?: TimeEntry | null;
  /** A new entry's first values: the calendar passes the span that was dragged. */
  initial?: Partial<Pick<TimeEntry, "start" | "end" | "project" | "task" | "description">>;
  /** Escape, Cancel, a click outside, and after a save or a delete. */
  onClose(): void;
  /** After a save, with the entry as saved. */
  onSaved?(entry: ExpandedTimeEntry): void;
}

/** The first draft of a new entry: the hour before now, or before the running entry began. */
function newDraft(initial: EntryEditorProps["initial"], running: TimeEntry | null, billableOf: (project: string) => boolean, grid: number): EntryDraft {
  const end = initial?.end ?? roundToGrid(running ? running.start : new Date(), grid);
  const start = initial?.start ?? new Date(end.getTime() - HOUR_MS);
  const project = initial?.project ?? "";
  return draftOf({ description: initial?.description ?? "", project, task: initial?.task ?? "", billable: billableOf(project), start, end });
}

/** The draft's length as the duration field shows it, or "" while start or end can't be read. */
function durationText(draft: EntryDraft): string {
  const start = atLocalTime(draft.startDay, draft.startTime);
  const end = atLocalTime(draft.endDay || draft.startDay, draft.endTime);
  if (!start || !end || end < start) return "";
  return formatDurationClock((end.getTime() - start.getTime()) / 1000);
}

export function EntryEditor({ entry = null, initial, onClose, onSaved }: EntryEditorProps) {
  const store = useStore(["projects", "tasks", "time_entries"]);
  const { focus } = useServices();
  const actions = useEntryActions();
  const { gridMinutes } = usePreferences();
  const id = useId();
  const billableOf = (project: string) => store.projects.get(project)?.billable ?? true;
  const [draft, setDraft] = useState<EntryDraft>(() => (entry ? draftOf(entry) : newDraft(initial, store.timeEntries.running(), billableOf, gridMinutes)));
  const [duration, setDuration] = useState<string | null>(null);
  const [error, setError] = useState<{ field: DraftField | "save"; text: string } | null>(null);
  const [picking, setPicking] = useState(false);
  const isRunning = entry !== null && entry.end === null;
  const project = store.projects.get(draft.target.project);
  const task = draft.target.task ? store.tasks.get(draft.target.task) : null;
  const shownDuration = duration ?? durationText(draft);
  const quarterHours = useMemo(() => Array.from({ length: 96 }, (_, i) => `${String(Math.floor(i / 4)).padStart(2, "0")}:${String((i % 4) * 15).padStart(2, "0")}`), []);

  const change = (changes: Partial<EntryDraft>) => {
    setDraft((old) => ({ ...old, ...changes }));
    setError(null);
  };
  const pick = (target: Target) => {
    change({ target, billable: billableOf(target.project) });
    setPicking(false);
  };
  const moveStartDay = (day: string) => {
    // The end moves with the start's day, so the entry keeps its length.
    const shift = draft.startDay && day ? daysBetween(draft.startDay, day) : 0;
    change({ startDay: day, endDay: draft.endTime && draft.endDay && Number.isFinite(shift) ? addDays(draft.endDay, shift) : day });
  };
  const snap = (field: "start" | "end") => {
    const day = field === "start" ? draft.startDay : draft.endDay || draft.startDay;
    const time = field === "start" ? draft.startTime : draft.endTime;
    if (time.trim() === "") return;
    const snapped = snapTime(day, time, gridMinutes);
    if (snapped === null || (snapped.time === time && snapped.day === day)) return;
    if (field === "start") change({ startDay: snapped.day, startTime: snapped.time });
    else change({ endDay: snapped.day, endTime: snapped.time });
  };
  const typeDuration = (text: string) => {
    setDuration(text);
    const end = endAfterDuration(draft, text, gridMinutes);
    if ("day" in end) change({ endDay: end.day, endTime: end.time });
  };

  const save = (event: FormEvent) => {
    event.preventDefault();
    if (duration !== null && duration.trim() !== "" && readTypedDuration(duration) === null) {
      return setError({ field: "duration", text: DURATION_INVALID });
    }
    const result = resolveDraft(draft, { editing: entry, running: store.timeEntries.running(), now: Date.now() });
    if (!result.ok) return setError({ field: result.field, text: result.error });
    const fields = { description: draft.description.trim(), project: draft.target.project, task: draft.target.task, billable: draft.billable };
    try {
      let saved: ExpandedTimeEntry;
      if (entry) {
        const rate = fields.project !== entry.project ? { rate: store.timeEntries.rateFor(fields.project) } : {};
        saved = store.timeEntries.update(entry.id, { ...fields, ...rate, start: result.start, end: result.end });
        // A session ended here ends its focus plan too.
        if (isRunning && result.end !== null) focus.setPlan(null);
      } else {
        saved = store.timeEntries.create({ ...fields, start: result.start, end: result.end });
      }
      onSaved?.(saved);
      onClose();
    } catch (failure) {
      setError({ field: "save", text: failure instanceof Error ? failure.message : String(failure) });
    }
  };

  const invalid = (field: DraftField) => (error?.field === field ? true : undefined);
  return (
    <Dialog title={entry ? "Edit entry" : "Add entry"} onClose={onClose} className="wide entry-editor">
      <form onSubmit={save} aria-label={entry ? "Edit entry" : "Add entry"} noValidate>
        <div className="field">
          <label htmlFor={`${id}-description`}>Description</label>
          <input
            id={`${id}-description`}
            value={draft.description}
            placeholder="What did you work on?"
            maxLength={2000}
            onChange={(event) => change({ description: event.target.value })}
          />
        </div>
        <div className="editor-row">
          <div className="field grow">
            <span className="label" id={`${id}-target-label`}>
              Project and task
            </span>
            <div className="editor-target">
              <button type="button" className="target-button" aria-labelledby={`${id}-target-label ${id}-target`} onClick={() => setPicking(true)}>
                <span id={`${id}-target`} className="target-text">
                  <ProjectLabel project={project} task={task} />
                </span>
                <span aria-hidden="true" className="chevron">
                  ▾
                </span>
              </button>
              {(draft.target.project || draft.target.task) && (
                <button type="button" className="quiet" onClick={() => change({ target: { project: "", task: "" } })}>
                  Clear
                </button>
              )}
            </div>
          </div>
          <label className="check editor-billable">
            <input type="checkbox" checked={draft.billable} onChange={(event) => change({ billable: event.target.checked })} /> Billable
          </label>
        </div>
        <div className="editor-times">
          <div className="field time-field" role="group" aria-labelledby={`${id}-start-label`}>
            <span className="label" id={`${id}-start-label`}>
              Start
            </span>
            <div className="inline">
              <input type="date" aria-label="Start date" value={draft.startDay} aria-invalid={invalid("start")} onChange={(event) => moveStartDay(event.target.value)} />
              <input
                aria-label="Start time"
                className="time-input"
                list={`${id}-times`}
                value={draft.startTime}
                aria-invalid={invalid("start")}
                onChange={(event) => change({ startTime: event.target.value })}
                onBlur={() => snap("start")}
              />
            </div>
          </div>
          <div className="field time-field" role="group" aria-labelledby={`${id}-end-label`}>
            <span className="label" id={`${id}-end-label`}>
              End
            </span>
            <div className="inline">
              <input type="date" aria-label="End date" value={draft.endDay} aria-invalid={invalid("end")} onChange={(event) => change({ endDay: event.target.value })} />
              <input
                aria-label="End time"
                className="time-input"
                list={`${id}-times`}
                value={draft.endTime}
                placeholder={isRunning ? "Running" : ""}
                aria-invalid={invalid("end")}
                onChange={(event) => change({ endTime: event.target.value })}
                onBlur={() => snap("end")}
              />
            </div>
          </div>
          <div className="field duration-field">
            <label htmlFor={`${id}-duration`}>Duration</label>
            <input
              id={`${id}-duration`}
              value={shownDuration}
              placeholder={isRunning ? "Running" : "1:30"}
              aria-invalid={invalid("duration")}
              title="Type 1h30, 90 (minutes), 1,5 (hours) or 1:05"
              onChange={(event) => typeDuration(event.target.value)}
              onBlur={() => setDuration(null)}
            />
          </div>
          <div className="editor-grid">
            <label htmlFor={`${id}-grid`}>Snap times to</label>
            <select id={`${id}-grid`} value={gridMinutes} onChange={(event) => setPreferences({ gridMinutes: Number(event.target.value) })}>
              {GRID_MINUTES.map((minutes) => (
                <option key={minutes} value={minutes}>
                  {minutes === 1 ? "1 minute" : `${minutes} minutes`}
                </option>
              ))}
            </select>
            {isRunning && <span className="help">Leave the end empty while it runs.</span>}
          </div>
        </div>
        <datalist id={`${id}-times`}>
          {quarterHours.map((time) => (
            <option key={time} value={time} />
          ))}
        </datalist>
        {error && (
          <p className="error" role="alert">
            {error.text}
          </p>
        )}
        <div className="dialog-actions">
          {entry && (
            <button
              type="button"
              className="danger"
              onClick={() => {
                actions.remove(entry);
                onClose();
              }}
            >
              Delete
            </button>
          )}
          <span className="spacer" />
          <button type="button" onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="primary">
            Save
          </button>
        </div>
      </form>
      {picking && <PickerDialog current={draft.target} onPick={pick} onClose={() => setPicking(false)} />}
    </Dialog>
  );
}
