// The composer while idle: a headline that opens the picker, and the note. Enter in the note
// saves it and begins; Escape puts back the saved text.
import { sessionTexts, type Composer as ComposerState } from "@wrenfield/domain";
import { useEffect, useState } from "react";
import { useServices, useStore } from "../hooks.ts";
import { ProjectLabel } from "../shared/ProjectLabel.tsx";

export function Composer({ composer, onOpenPicker }: { composer: ComposerState; onOpenPicker(): void }) {
  const { session } = useServices();
  const store = useStore(["projects", "tasks"]);
  const [note, setNote] = useState(composer.description);
  // A new saved note (seeding, or a pick elsewhere) shows in the field.
  useEffect(() => setNote(composer.description), [composer.description]);
  const project = composer.project ? store.projects.get(composer.project) : null;
  const task = composer.task ? store.tasks.get(composer.task) : null;
  const nothing = !project && !task;
  return (
    <div className="composer">
      <button
        type="button"
        className="headline"
        onClick={onOpenPicker}
        aria-label={nothing ? sessionTexts.MISC_START_LABEL : undefined}
        title={nothing ? sessionTexts.MISC_START_LABEL : "Pick a task or project"}
      >
        {nothing ? (
          <span className="project-label misc" aria-hidden="true">
            <span className="project-name">{sessionTexts.MISC_PROJECT_NAME}</span>
            <span className="label-sep">›</span>
            <span className="task-title">{sessionTexts.MISC_TASK_TITLE}</span>
          </span>
        ) : (
          <ProjectLabel project={project} task={task} />
        )}
        <span className="chevron" aria-hidden="true">
          ▾
        </span>
      </button>
      <input
        className="note"
        aria-label="Note"
        placeholder={sessionTexts.NOTE_PLACEHOLDER}
        maxLength={2000}
        value={note}
        onChange={(event) => setNote(event.target.value)}
        onBlur={() => note !== composer.description && session.setDescription(note)}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            session.setDescription(note);
            if (session.state() === "idle") session.begin();
          } else if (event.key === "Escape") {
            event.preventDefault();
            event.stopPropagation();
            setNote(composer.description);
          }
        }}
      />
    </div>
  );
}
