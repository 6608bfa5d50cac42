// The session screen: one session at a time, as a large clock in its orbit, with the controls,
// the composer or the focus menu, the focus-block presets, the details, the two dialogs, and the
// timeline under it.
import { breakLeft, sessionState, sessionTexts, type Target } from "@wrenfield/domain";
import { useEffect, useState } from "react";
import { Timeline } from "../entries/Timeline.tsx";
import { useFocusPlan, useServices, useSessionView, useStore, useTick } from "../hooks.ts";
import { EntryEditor } from "../shared/EntryEditor.tsx";
import { usePageTitle } from "../shared/page-title.ts";
import { PickerDialog } from "../shared/Picker.tsx";
import { useShortcut } from "../shared/shortcuts.tsx";
import { Composer } from "./Composer.tsx";
import { DetailsPanel } from "./DetailsPanel.tsx";
import { FocusMenu } from "./FocusMenu.tsx";
import { Orbit } from "./Orbit.tsx";
import { SessionClock } from "./SessionClock.tsx";
import { SessionPrompt } from "./SessionPrompt.tsx";
import { ClockLine, StatusLine } from "./StatusLine.tsx";
import { SwitchDialog } from "./SwitchDialog.tsx";
import "./session.css";

/** Who asked for the picker decides what a pick does. */
type PickerFor = "composer" | "switch" | "details" | null;

export function SessionScreen() {
  usePageTitle("Session");
  const { session } = useServices();
  const store = useStore(["time_entries", "projects", "tasks", "clients"]);
  const view = useSessionView();
  const { plan, settings } = useFocusPlan();
  const [pickerFor, setPickerFor] = useState<PickerFor>(null);
  const [switchTarget, setSwitchTarget] = useState<Target | null>(null);
  const [detailsOpen, setDetailsOpen] = useState(false);
  const [adding, setAdding] = useState(false);
  useEffect(() => void performance.mark("wrenfield:session-shown"), []);

  const running = store.timeEntries.running();
  const held = running ? null : store.timeEntries.held();
  const state = sessionState(running, held);
  const current = running ?? held;
  const onBreak = held?.hold === "break" && held.breakUntil !== null;
  const breakOver = useTick((now) => onBreak && (breakLeft(held, now) ?? 1) <= 0);
  const about = session.about();
  const showPresets = state === "idle" || (state === "running" && plan === null);

  useShortcut("s", state === "idle" ? "Start a session" : "End the session", () => (session.state() === "idle" ? session.begin() : session.end()));
  useShortcut("p", state === "paused" ? "Resume the session" : "Pause the session", () => {
    const now = session.state();
    if (now === "running") session.pause();
    else if (now === "paused") session.resume();
  });
  useShortcut("/", "Find a task or project", () => setPickerFor(session.state() === "running" ? "switch" : session.state() === "idle" ? "composer" : null));

  const pick = (target: Target) => {
    const asked = pickerFor;
    setPickerFor(null);
    if (asked === "details") return session.setTarget(target);
    if (asked === "switch" && session.needsSwitch(target)) return setSwitchTarget(target);
    session.switchTo(target);
  };

  return (
    <div className="page session-screen">
      <section className={`stage state-${state}${onBreak ? " on-break" : ""}${breakOver ? " over" : ""}`} aria-label="Session">
        <StatusLine state={state} running={running} held={held} plan={plan} />
        <div className="orbit-wrap">
          <Orbit running={running} held={held} plan={plan} />
          <SessionClock entry={current} live={state === "running"} />
        </div>
        <ClockLine state={state} running={running} held={held} />
        <div className="about">
          {state === "idle" ? (
            <Composer composer={view.composer} onOpenPicker={() => setPickerFor("composer")} />
          ) : (
            <FocusMenu
              state={state}
              entry={current!}
              detailsOpen={detailsOpen}
              onToggleDetails={() => setDetailsOpen(!detailsOpen)}
              onOpenPicker={() => setPickerFor("switch")}
            />
          )}
          {detailsOpen && state !== "idle" && (
            <DetailsPanel
              state={state}
              running={running}
              held={held}
              plan={plan}
              billable={session.billable()}
              onClose={() => setDetailsOpen(false)}
              onOpenPicker={() => setPickerFor("details")}
            />
          )}
        </div>
        <div className="controls">
          {state === "running" && (
            <button type="button" className="control primary" onClick={() => session.pause()}>
              Pause
            </button>
          )}
          {state === "paused" && (
            <>
              <button type="button" className="control" onClick={() => session.end()}>
                End
              </button>
              <button type="button" className={`control${breakOver ? " primary highlight" : ""}`} onClick={() => session.resume()}>
                Resume
              </button>
            </>
          )}
          {state === "idle" && (
            <button type="button" className="control primary" onClick={() => session.begin()}>
              Start
            </button>
          )}
        </div>
        {showPresets && (
          <div className="presets" role="group" aria-label="Focus blocks">
            <div className="preset-buttons">
              {sessionTexts.PRESETS.map((preset) => (
                <button
                  key={preset.minutes}
                  type="button"
                  className="preset"
                  aria-label={`${preset.label === "1 hr" ? "1 hour" : `${preset.label} minutes`} focus block`}
                  onClick={() => session.begin(preset.minutes)}
                >
                  {preset.label}
                </button>
              ))}
            </div>
            <p className="help">{sessionTexts.presetsHelp(state, settings.breakMode)}</p>
          </div>
        )}
        {view.error && (
          <p className="error" role="alert">
            {view.error}
          </p>
        )}
      </section>

      <section className="session-timeline" aria-label="Entries">
        <div className="page-head">
          <h2>Entries</h2>
          <button type="button" onClick={() => setAdding(true)}>
            Add entry
          </button>
        </div>
        <Timeline />
      </section>

      {pickerFor && (
        <PickerDialog
          title={pickerFor === "switch" ? "Switch to" : "Pick a task or project"}
          current={pickerFor === "composer" ? about : { project: current?.project ?? "", task: current?.task ?? "" }}
          onPick={pick}
          onClose={() => setPickerFor(null)}
        />
      )}
      {switchTarget && running && <SwitchDialog running={running} target={switchTarget} onClose={() => setSwitchTarget(null)} />}
      {view.prompt && <SessionPrompt prompt={view.prompt} />}
      {adding && <EntryEditor onClose={() => setAdding(false)} />}
    </div>
  );
}
