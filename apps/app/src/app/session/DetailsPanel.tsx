// The session's details, opened from the focus menu: three figures, the turn line, the note and
// the project, task and billable editors (all still while paused).
import {
  breakLeft,
  focusLeft,
  formatDurationShort,
  formatHms,
  sessionSeconds,
  sessionStatus,
  sessionTexts,
  todaySeconds,
  type FocusPlan,
  type SessionState,
  type TimeEntry,
} from "@wrenfield/domain";
import { useEffect, useId, useRef, useState } from "react";
import { useServices, useStore, useTick } from "../hooks.ts";
import { timeOfDay } from "../shared/format.ts";
import { ProjectLabel } from "../shared/ProjectLabel.tsx";
import { useDismiss } from "../shared/use-dismiss.ts";

interface Props {
  state: SessionState;
  running: TimeEntry | null;
  held: TimeEntry | null;
  plan: FocusPlan | null;
  billable: boolean;
  onClose(): void;
  onOpenPicker(): void;
}

export function DetailsPanel({ state, running, held, plan, billable, onClose, onOpenPicker }: Props) {
  const { session, store } = useServices();
  useStore(["projects", "tasks", "time_entries"]);
  const entry = (running ?? held)!;
  const panel = useRef<HTMLElement>(null);
  const id = useId();
  useDismiss(true, panel, onClose);
  const paused = state === "paused";
  const project = entry.project ? store.projects.get(entry.project) : null;
  const task = entry.task ? store.tasks.get(entry.task) : null;
  const [note, setNote] = useState(entry.description);
  useEffect(() => setNote(entry.description), [entry.description]);

  const sessionText = useTick((now) => formatHms(sessionSeconds(entry, now)));
  const since = useTick((now) => (paused && entry.end ? formatDurationShort((now - entry.end.getTime()) / 1000) : timeOfDay(entry.start)));
  const today = useTick((now) => formatDurationShort(todaySeconds(store, now)));
  const status = useTick((now) => {
    const { status: text, turnLine } = sessionStatus(running, held, plan, breakLeft(held, now), focusLeft(plan, running, now));
    return `${text}|${turnLine ?? ""}`;
  }).split("|") as [string, string];

  return (
    <section ref={panel} className="details" aria-labelledby={`${id}-heading`}>
      <header className="details-head">
        <h2 id={`${id}-heading`}>{sessionTexts.detailsHeading(state)}</h2>
        <span className="muted">{status[0]}</span>
      </header>
      <dl className="figures">
        <div>
          <dt>Session</dt>
          <dd>{sessionText}</dd>
        </div>
        <div>
          <dt>{sessionTexts.sinceLabel(state, entry.carriedSec)}</dt>
          <dd>{since}</dd>
        </div>
        <div>
          <dt>Today</dt>
          <dd>{today}</dd>
        </div>
      </dl>
      {status[1] && <p className="turn-line">{status[1]}</p>}
      <div className="field">
        <label htmlFor={`${id}-note`}>Note</label>
        {paused ? (
          <p id={`${id}-note`} className={`note-text${entry.description ? "" : " muted"}`}>
            {entry.description || sessionTexts.NO_NOTE}
          </p>
        ) : (
          <input
            id={`${id}-note`}
            value={note}
            maxLength={2000}
            placeholder={sessionTexts.NOTE_ADD}
            onChange={(event) => setNote(event.target.value)}
            onBlur={() => note !== entry.description && session.setDescription(note.trim())}
            onKeyDown={(event) => {
              if (event.key === "Enter") session.setDescription(note.trim());
              else if (event.key === "Escape" && note !== entry.description) {
                event.preventDefault();
                event.stopPropagation();
                setNote(entry.description);
              }
            }}
          />
        )}
      </div>
      <div className="field">
        <span className="label" id={`${id}-target`}>
          Project and task
        </span>
        <button type="button" className="target-button" aria-labelledby={`${id}-target`} aria-describedby={`${id}-target-now`} disabled={paused} onClick={onOpenPicker}>
          <span id={`${id}-target-now`} className="target-text">
            <ProjectLabel project={project} task={task} empty="Misc. session" />
          </span>
          <span aria-hidden="true" className="chevron">
            ▾
          </span>
        </button>
      </div>
      <label className="check">
        <input type="checkbox" checked={billable} disabled={paused} onChange={(event) => session.setBillable(event.target.checked)} /> Billable
      </label>
    </section>
  );
}
