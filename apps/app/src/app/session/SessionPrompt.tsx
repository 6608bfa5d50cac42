// After a Misc. session is paused or ended: add it to a task or project, make one for it, or
// keep it as it is.
import { sessionSeconds, sessionTexts, type SessionPrompt as Prompt, type Target } from "@wrenfield/domain";
import { useId, useState, type FormEvent } from "react";
import { useServices, useSessionView } from "../hooks.ts";
import { Dialog } from "../shared/Dialog.tsx";
import { Picker, PickerDialog } from "../shared/Picker.tsx";
import { ProjectLabel } from "../shared/ProjectLabel.tsx";

export function SessionPrompt({ prompt }: { prompt: NonNullable<Prompt> }) {
  const { session, store } = useServices();
  const { error } = useSessionView();
  const id = useId();
  const entry = store.timeEntries.get(prompt.entryId);
  const [creating, setCreating] = useState(false);
  const [name, setName] = useState("");
  const [inProject, setInProject] = useState("");
  const [choosingProject, setChoosingProject] = useState(false);
  const [formError, setFormError] = useState("");
  const seconds = entry ? sessionSeconds(entry, Date.now()) : null;
  const hasAny = store.projects.list({ selectableOnly: true }).length > 0;

  const assign = (target: Target) => session.assign(prompt.entryId, target);
  const create = (event: FormEvent) => {
    event.preventDefault();
    setFormError("");
    try {
      const title = name.trim();
      const target = inProject
        ? { project: inProject, task: store.tasks.create({ title, project: inProject }).id }
        : { project: store.projects.create({ name: title, color: (store.projects.list({ includeArchived: true }).length % 8) + 1 }).id, task: "" };
      assign(target);
    } catch (failure) {
      setFormError(failure instanceof Error ? failure.message : String(failure));
    }
  };

  return (
    <Dialog
      title={sessionTexts.PROMPT_TITLE}
      description={sessionTexts.promptDescription(prompt.ended, seconds)}
      onClose={() => session.closePrompt()}
      closeOnBackdrop={false}
      className="wide session-prompt"
    >
      {hasAny ? <Picker onPick={assign} allowCreate={false} label="Find a task or project for this session" /> : <p className="muted">{sessionTexts.PROMPT_EMPTY}</p>}
      {error && (
        <p className="error" role="alert">
          {error}
        </p>
      )}
      <div className="prompt-create">
        <button type="button" className="link-button" aria-expanded={creating} onClick={() => setCreating(!creating)}>
          {sessionTexts.PROMPT_CREATE}
        </button>
        <p className="help">{sessionTexts.PROMPT_CREATE_HINT}</p>
        {creating && (
          <form className="prompt-form" onSubmit={create} aria-label={sessionTexts.PROMPT_CREATE}>
            <div className="field grow">
              <label htmlFor={`${id}-name`}>Name</label>
              <input id={`${id}-name`} value={name} maxLength={200} autoFocus onChange={(event) => setName(event.target.value)} />
            </div>
            <div className="field">
              <span className="label" id={`${id}-in`}>
                In
              </span>
              <button type="button" className="target-button" aria-labelledby={`${id}-in ${id}-in-now`} onClick={() => setChoosingProject(true)}>
                <span id={`${id}-in-now`} className="target-text">
                  {inProject ? <ProjectLabel project={store.projects.get(inProject)} /> : <span>A new project</span>}
                </span>
                <span aria-hidden="true" className="chevron">
                  ▾
                </span>
              </button>
            </div>
            <button type="submit" className="primary" disabled={name.trim() === ""}>
              {sessionTexts.PROMPT_CREATE_BUTTON}
            </button>
          </form>
        )}
        {formError && (
          <p className="error" role="alert">
            {formError}
          </p>
        )}
      </div>
      <div className="dialog-actions">
        <span className="spacer" />
        <button type="button" onClick={() => session.closePrompt()}>
          {sessionTexts.PROMPT_KEEP}
        </button>
      </div>
      {choosingProject && (
        <PickerDialog
          title="Make it a task in"
          allowCreate={false}
          onPick={(target) => {
            setInProject(target.project);
            setChoosingProject(false);
          }}
          onClose={() => setChoosingProject(false)}
        />
      )}
    </Dialog>
  );
}
