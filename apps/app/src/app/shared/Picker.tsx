// The project and task picker: type to filter the selectable projects and their open tasks
// (grouped by client), move with the arrow keys, Enter to pick, or create what was typed.
import { pickerCreates, pickerGroups, pickerRows, sameTarget, type PickerCreate, type Target } from "@wrenfield/domain";
import { useEffect, useId, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useStore, useStoreVersion } from "../hooks.ts";
import { Dialog } from "./Dialog.tsx";
import { tooltipWhenCut } from "./cut-tooltip.ts";
import { ProjectLabel, projectColor, targetText } from "./ProjectLabel.tsx";
import "./shared.css";

/** Rows drawn at most; typing narrows the rest down. */
const MAX_ROWS = 200;

export interface PickerProps {
  /** What is picked now, marked with a check. */
  current?: Target;
  /** Called with the picked project and task, or the ones just created ("" for no task). */
  onPick(target: Target): void;
  /** Escape in the search field; without it Escape is left to what holds the picker (a dialog closes). */
  onCancel?(): void;
  /** Offer "New project …" and "New task … in …" for the typed text; true by default. */
  allowCreate?: boolean;
  /** The project a new task goes into; the current target's project by default. */
  taskProject?: string;
  /** The search field's accessible label. */
  label?: string;
  /** Shown when there are no projects at all. */
  emptyText?: string;
}

type Option = { kind: "pick"; target: Target } | { kind: "create"; create: PickerCreate };

export function Picker({ current, onPick, onCancel, allowCreate = true, taskProject, label = "Find a task or project", emptyText = "No projects yet." }: PickerProps) {
  const store = useStore(["projects", "tasks", "clients"]);
  const version = useStoreVersion(["projects", "tasks", "clients"]);
  const [query, setQuery] = useState("");
  const [active, setActive] = useState(0);
  // Reached with the arrow keys: the active row then shows its whole name, as no pointer can
  // bring up its tooltip.
  const [byKeys, setByKeys] = useState(false);
  const [error, setError] = useState("");
  const listId = useId();
  const list = useRef<HTMLUListElement>(null);

  const projects = useMemo(() => store.projects.list({ selectableOnly: true }), [store, version]);
  const tasks = useMemo(() => store.tasks.list({ includeDone: false, includeCanceled: false }), [store, version]);
  const groups = useMemo(() => pickerGroups(projects, tasks, query), [projects, tasks, query]);
  const rows = useMemo(() => pickerRows(groups), [groups]);
  const shown = rows.slice(0, MAX_ROWS);
  const within = store.projects.get(taskProject ?? current?.project ?? "");
  const creates = useMemo(
    () => (allowCreate ? pickerCreates(query, projects, tasks, within) : []),
    [allowCreate, query, projects, tasks, within],
  );
  const options: Option[] = [...shown.map((row) => ({ kind: "pick" as const, target: row.target })), ...creates.map((create) => ({ kind: "create" as const, create }))];
  const activeIndex = Math.min(active, options.length - 1);

  useEffect(() => {
    list.current?.querySelector(`[data-index="${activeIndex}"]`)?.scrollIntoView({ block: "nearest" });
  }, [activeIndex]);

  const choose = (option: Option | undefined) => {
    if (!option) return;
    setError("");
    if (option.kind === "pick") return onPick(option.target);
    try {
      const { create } = option;
      if (create.kind === "project") {
        const color = (store.projects.list({ includeArchived: true }).length % 8) + 1;
        onPick({ project: store.projects.create({ name: create.name, color }).id, task: "" });
      } else {
        onPick({ project: create.project.id, task: store.tasks.create({ title: create.title, project: create.project.id }).id });
      }
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    const last = options.length - 1;
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      setActive(event.key === "ArrowDown" ? (activeIndex >= last ? 0 : activeIndex + 1) : activeIndex <= 0 ? last : activeIndex - 1);
      setByKeys(true);
    } else if (event.key === "Enter") choose(options[activeIndex]);
    else if (event.key === "Escape" && onCancel) onCancel();
    else return;
    event.preventDefault();
    event.stopPropagation();
  };

  let index = 0;
  const optionId = (i: number) => `${listId}-${i}`;
  return (
    <div className="picker">
      <input
        className="picker-search"
        type="search"
        role="combobox"
        aria-label={label}
        aria-expanded="true"
        aria-controls={listId}
        aria-autocomplete="list"
        aria-activedescendant={options.length > 0 ? optionId(activeIndex) : undefined}
        placeholder="Type to find or create…"
        autoFocus
        value={query}
        onChange={(event) => {
          setQuery(event.target.value);
          setActive(0);
        }}
        onKeyDown={onKeyDown}
      />
      <ul className="picker-list" id={listId} role="listbox" aria-label="Tasks and projects" ref={list}>
        {groups.length === 0 && creates.length === 0 && <li className="picker-note">{query.trim() ? "Nothing matches." : emptyText}</li>}
        {groups.map((group) => {
          if (index >= shown.length) return null;
          return (
            <li key={group.client || "none"} role="presentation" className="picker-group">
              <div className="picker-group-name" aria-hidden="true">
                {group.name}
              </div>
              <ul role="group" aria-label={group.name}>
                {group.projects.flatMap(({ project, tasks }) =>
                  [null, ...tasks].map((task) => {
                    if (index >= shown.length) return null;
                    const i = index++;
                    const target = { project: project.id, task: task?.id ?? "" };
                    const picked = current !== undefined && sameTarget(current, target);
                    return (
                      <li
                        key={task?.id ?? project.id}
                        id={optionId(i)}
                        data-index={i}
                        role="option"
                        aria-selected={i === activeIndex}
                        className={`picker-option ${task ? "is-task" : "is-project"} ${i === activeIndex ? (byKeys ? "active whole" : "active") : ""}`}
                        {...tooltipWhenCut(targetText(project, task))}
                        onMouseDown={(event) => event.preventDefault()}
                        onMouseMove={() => {
                          if (i !== activeIndex) setActive(i);
                          setByKeys(false);
                        }}
                        onClick={() => choose({ kind: "pick", target })}
                      >
                        {task ? <span className="task-title">{task.title}</span> : <ProjectLabel project={project} />}
                        {picked && (
                          <span className="picker-check" aria-label="(current)">
                            ✓
                          </span>
                        )}
                      </li>
                    );
                  }),
                )}
              </ul>
            </li>
          );
        })}
        {rows.length > shown.length && (
          <li className="picker-note" role="presentation">
            {`${rows.length - shown.length} more: type to narrow the list.`}
          </li>
        )}
        {creates.map((create) => {
          const i = index++;
          return (
            <li
              key={create.kind}
              id={optionId(i)}
              data-index={i}
              role="option"
              aria-selected={i === activeIndex}
              className={`picker-option is-create ${i === activeIndex ? "active" : ""}`}
              onMouseDown={(event) => event.preventDefault()}
              onMouseMove={() => i !== activeIndex && setActive(i)}
              onClick={() => choose({ kind: "create", create })}
            >
              <span className="picker-plus" aria-hidden="true">
                +
              </span>
              {create.kind === "project" ? (
                <span className="picker-create-text">
                  New project <strong>{create.name}</strong>
                </span>
              ) : (
                <span className="picker-create-text">
                  New task <strong>{create.title}</strong> in <span style={{ color: projectColor(create.project) }}>{create.project.name}</span>
                </span>
              )}
            </li>
          );
        })}
      </ul>
      {error && (
        <p className="error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}

export interface PickerDialogProps extends PickerProps {
  /** The dialog's heading; "Pick a task or project" by default. */
  title?: string;
  /** Escape, a click outside, or Cancel. */
  onClose(): void;
}

/** The picker in a dialog of its own. */
export function PickerDialog({ title = "Pick a task or project", onClose, ...picker }: PickerDialogProps) {
  return (
    <Dialog title={title} onClose={onClose} className="picker-dialog">
      <Picker {...picker} />
    </Dialog>
  );
}
