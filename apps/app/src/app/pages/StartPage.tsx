import { formatDurationShort, formatHms, MENU_MAX, sessionSeconds, shortened, type ExpandedTimeEntry } from "@wrenfield/domain";
import { useState, type FormEvent } from "react";
import { CLAUDE_CODE_SOURCE } from "../../desktop/claude-code.ts";
import { useNow, useStore } from "../hooks.ts";

const timeOf = (date: Date) => date.toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" });

function startOfToday(now: number): Date {
  const day = new Date(now);
  day.setHours(0, 0, 0, 0);
  return day;
}

function nameOf(entry: ExpandedTimeEntry): string {
  return entry.expand?.project?.name ?? "Misc. session";
}

export function StartPage() {
  const store = useStore();
  const now = useNow();
  const [project, setProject] = useState("");
  const [description, setDescription] = useState("");
  const [error, setError] = useState("");
  const running = store.timeEntries.running();
  const held = running ? null : store.timeEntries.held();
  const shown = running ?? held;
  const projects = store.projects.list({ selectableOnly: true });
  const dayStart = startOfToday(now);
  const today = store.timeEntries.list({ from: dayStart, to: new Date(dayStart.getTime() + 86_400_000) });

  const act = (action: () => unknown) => {
    setError("");
    try {
      action();
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
    }
  };
  const start = (event: FormEvent) => {
    event.preventDefault();
    act(() => {
      store.timeEntries.start({ project, description: description.trim() });
      setDescription("");
    });
  };

  return (
    <div className="page">
      <h1>Session</h1>
      <section className="card session" aria-label="Current session">
        {shown ? (
          <>
            <div className="session-state">{running ? "In session" : shown.hold === "break" ? "On a break" : "Hold"}</div>
            <div className="session-clock" role="timer">
              {formatHms(Math.floor(sessionSeconds(shown, now)))}
            </div>
            <div className="session-title">
              {nameOf(shown)}
              {shown.description && <span className="muted"> · {shown.description}</span>}
            </div>
            <div className="row-actions">
              {running ? (
                <button type="button" onClick={() => act(() => store.timeEntries.pause())}>
                  Pause
                </button>
              ) : (
                <button type="button" className="primary" onClick={() => act(() => store.timeEntries.resume())}>
                  Resume
                </button>
              )}
              <button type="button" onClick={() => act(() => store.timeEntries.stop())}>
                End
              </button>
            </div>
          </>
        ) : (
          <form className="start-form" onSubmit={start}>
            <label>
              Project
              <select value={project} onChange={(e) => setProject(e.target.value)}>
                <option value="">Misc. session</option>
                {projects.map((item) => (
                  <option key={item.id} value={item.id}>
                    {shortened(item.name, MENU_MAX)}
                    {item.expand?.client ? ` · ${shortened(item.expand.client.name, MENU_MAX)}` : ""}
                  </option>
                ))}
              </select>
            </label>
            <label>
              What are you working on?
              <input value={description} placeholder="Optional description" onChange={(e) => setDescription(e.target.value)} />
            </label>
            <button type="submit" className="primary">
              Start
            </button>
          </form>
        )}
        {error && (
          <p className="error" role="alert">
            {error}
          </p>
        )}
      </section>

      <h2>Today</h2>
      {today.length === 0 ? (
        <p className="muted">Nothing tracked today yet.</p>
      ) : (
        <ul className="entries" aria-label="Today's entries">
          {today.map((entry) => (
            <li key={entry.id} data-entry={entry.id}>
              <span className="entry-time">
                {timeOf(entry.start)}–{entry.end ? timeOf(entry.end) : "now"}
              </span>
              <span className="entry-name">
                {nameOf(entry)}
                {entry.description && <span className="muted"> · {entry.description}</span>}
              </span>
              {entry.source === CLAUDE_CODE_SOURCE && (
                <span className="source-icon" role="img" title="Tracked from Claude Code" aria-label="Tracked from Claude Code">
                  ✳
                </span>
              )}
              <span className="entry-duration">{formatDurationShort(Math.round(((entry.end?.getTime() ?? now) - entry.start.getTime()) / 1000))}</span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
