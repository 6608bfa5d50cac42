import {
  dueDayOf,
  formatDurationShort,
  isClosed,
  parseDuration,
  type LocalStore,
  type Task,
  type TaskInput,
} from "@wrenfield/domain";
import { useEffect, useId, useRef, useState, type KeyboardEvent } from "react";
import { cancelTask, deleteTask, reopenTask } from "./actions.ts";
import { ChecklistField } from "./ChecklistField.tsx";
import { moveTask, type ListTarget, type MoveTarget } from "./moves.ts";
import { optionLabel, OwnerFields, ownerValue, parseOwner } from "./OwnerFields.tsx";
import { askToNotify } from "./reminders.ts";
import { RepeatField } from "./RepeatField.tsx";
import { TagsField } from "./TagsField.tsx";
import { WhenField } from "./WhenField.tsx";

const pad = (n: number) => String(n).padStart(2, "0");
const localInputValue = (at: Date | null) =>
  at ? `${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}T${pad(at.getHours())}:${pad(at.getMinutes())}` : "";

/** The task's editor, opened in place of its row. Every change is saved at once through the store. */
export function TaskEditor({ store, task, today, onClose }: { store: LocalStore; task: Task; today: string; onClose(): void }) {
  const id = useId();
  const [error, setError] = useState("");
  const [title, setTitle] = useState(task.title);
  const [notes, setNotes] = useState(task.notes);
  const [estimate, setEstimate] = useState(task.estimateMin > 0 ? formatDurationShort(task.estimateMin * 60) : "");
  const titleRef = useRef<HTMLInputElement>(null);
  useEffect(() => titleRef.current?.focus(), []);

  const save = (changes: TaskInput): boolean => {
    try {
      store.tasks.update(task.id, changes);
      if (changes.reminderAt) askToNotify();
      setError("");
      return true;
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
      return false;
    }
  };
  const saveText = () => {
    const changes: TaskInput = {};
    if (title.trim() !== task.title) changes.title = title;
    if (notes !== task.notes) changes.notes = notes;
    return Object.keys(changes).length === 0 || save(changes);
  };
  const saveEstimate = () => {
    if (estimate.trim() === "") return task.estimateMin === 0 || save({ estimateMin: 0 });
    const seconds = parseDuration(estimate);
    if (seconds === null) {
      setError("Type an estimate such as 30m, 1h 15m or 1:30.");
      return false;
    }
    const minutes = Math.round(seconds / 60);
    setEstimate(minutes > 0 ? formatDurationShort(minutes * 60) : "");
    return minutes === task.estimateMin || save({ estimateMin: minutes });
  };
  const close = () => {
    if (saveText() && saveEstimate()) onClose();
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Escape") {
      event.preventDefault();
      close();
    }
  };
  const move = (value: string) => {
    if (!value) return;
    const [kind, first, second] = value.split(":") as [string, string, string | undefined];
    const target: MoveTarget =
      kind === "list" ? { kind: "list", list: first as ListTarget } : { kind: "heading", project: first, heading: second ?? "" };
    try {
      moveTask(store, task, target, today);
      setError("");
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
    }
  };

  const projects = store.projects.list({ selectableOnly: true });
  const closed = isClosed(task);

  return (
    <section className="task-editor" aria-label={`To-do “${task.title}”`} onKeyDown={onKeyDown}>
      <input
        ref={titleRef}
        className="editor-title"
        aria-label="Title"
        value={title}
        onChange={(e) => setTitle(e.target.value)}
        onBlur={saveText}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            close();
          }
        }}
      />
      <textarea className="editor-notes" aria-label="Notes" placeholder="Notes" rows={3} value={notes} onChange={(e) => setNotes(e.target.value)} onBlur={saveText} />

      <div className="task-editor-grid">
        <WhenField task={task} today={today} onChange={save} />
        <fieldset className="editor-field">
          <legend>Dates</legend>
          <div className="inline-fields">
            <label htmlFor={`${id}-due`}>Due</label>
            <input id={`${id}-due`} type="date" value={dueDayOf(task)} onChange={(e) => save({ dueDate: e.target.value })} />
            {task.dueDate && (
              <button type="button" className="icon-button" aria-label="Clear the due date" onClick={() => save({ dueDate: "" })}>
                ×
              </button>
            )}
          </div>
          <div className="inline-fields">
            <label htmlFor={`${id}-reminder`}>Reminder</label>
            <input
              id={`${id}-reminder`}
              type="datetime-local"
              value={localInputValue(task.reminderAt)}
              onChange={(e) => {
                save({ reminderAt: e.target.value ? new Date(e.target.value) : null });
              }}
            />
            {task.reminderAt && (
              <button type="button" className="icon-button" aria-label="Clear the reminder" onClick={() => save({ reminderAt: null })}>
                ×
              </button>
            )}
          </div>
          <div className="inline-fields">
            <label htmlFor={`${id}-estimate`}>Estimate</label>
            <input
              id={`${id}-estimate`}
              className="narrow-text"
              placeholder="30m"
              value={estimate}
              onChange={(e) => setEstimate(e.target.value)}
              onBlur={saveEstimate}
              onKeyDown={(e) => e.key === "Enter" && saveEstimate()}
            />
          </div>
        </fieldset>

        <fieldset className="editor-field">
          <legend>Belongs to</legend>
          <OwnerFields
            store={store}
            value={ownerValue(task)}
            heading={task.heading}
            onOwner={(value) => {
              const { project, client } = parseOwner(value);
              save(project ? { project } : client ? { client } : { project: "", client: "" });
            }}
            onHeading={(heading) => save({ heading })}
          />
          <select aria-label="Move to" value="" onChange={(e) => move(e.target.value)}>
            <option value="">Move to…</option>
            <optgroup label="Lists">
              <option value="list:inbox">Inbox</option>
              <option value="list:today">Today</option>
              <option value="list:evening">This Evening</option>
              <option value="list:upcoming">Upcoming (tomorrow)</option>
              <option value="list:anytime">Anytime</option>
              <option value="list:someday">Someday</option>
            </optgroup>
            {projects.map((project) => (
              <optgroup key={project.id} label={optionLabel(project.name)}>
                <option value={`heading:${project.id}:`}>{optionLabel(project.name)}</option>
                {project.headings
                  .filter((h) => !h.archived)
                  .sort((a, b) => a.position - b.position)
                  .map((heading) => (
                    <option key={heading.id} value={`heading:${project.id}:${heading.id}`}>
                      {optionLabel(`${project.name} › ${heading.title}`)}
                    </option>
                  ))}
              </optgroup>
            ))}
          </select>
        </fieldset>

        <TagsField
          tags={task.tags}
          known={store.tags.list().map((t) => t.tag)}
          onAdd={(tag) => save({ tags: [...task.tags, tag] })}
          onRemove={(tag) => save({ tags: task.tags.filter((t) => t !== tag) })}
        />
        <ChecklistField task={task} onChange={(checklist) => save({ checklist })} />
        <RepeatField task={task} today={today} onChange={(repeat) => save({ repeat })} />
      </div>

      {error && (
        <p className="error" role="alert">
          {error}
        </p>
      )}
      <div className="row-actions editor-actions">
        {closed ? (
          <button type="button" onClick={() => reopenTask(store, task)}>
            Reopen
          </button>
        ) : (
          <button type="button" onClick={() => (onClose(), cancelTask(store, task))}>
            Cancel to-do
          </button>
        )}
        <button type="button" className="danger" onClick={() => (onClose(), deleteTask(store, task))}>
          Delete
        </button>
        <span className="spacer" />
        <button type="button" className="primary" onClick={close}>
          Done
        </button>
      </div>
    </section>
  );
}
