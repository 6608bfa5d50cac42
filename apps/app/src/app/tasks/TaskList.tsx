import { moveInOrder, type LocalStore, type Task } from "@wrenfield/domain";
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { attempt } from "./actions.ts";
import { usePending } from "./deferred.ts";
import { useDropTarget } from "./drag.ts";
import { useRecorded, useReminderTicks, useRunningTask } from "./hooks.ts";
import { moveTask, type MoveTarget } from "./moves.ts";
import { TaskEditor } from "./TaskEditor.tsx";
import { TaskRow } from "./TaskRow.tsx";

/** How the tasks of a section are put in order: Today's own order, or a project's (or the project-less tasks', for ""). */
export type Ordering = { kind: "today" } | { kind: "project"; project: string };

export interface ListSection {
  key: string;
  /** None for a section without a heading (the first group of a project, Today's day part). */
  label?: string;
  detail?: string;
  /** Where a task dropped on this section (or on one of its rows) goes. */
  target?: MoveTarget;
  ordering?: Ordering;
  tasks: Task[];
  /** Controls shown in the section's heading. */
  actions?: ReactNode;
  /** Said when the section has no tasks; sections without it stay quiet. */
  empty?: string;
}

const FIRST_ROWS = 60;
const MORE_ROWS = 200;

/** Every task id of an ordering, in its current order. */
function orderIds(store: LocalStore, ordering: Ordering): string[] {
  if (ordering.kind === "today") return store.tasks.list({ list: "today" }).map((t) => t.id);
  return store.tasks.list({ project: ordering.project }).map((t) => t.id);
}

function reorderIn(store: LocalStore, ordering: Ordering, ids: string[]): void {
  if (ordering.kind === "today") store.tasks.reorderToday(ids);
  else store.tasks.reorder(ordering.project, ids);
}

function focusRow(id: string): void {
  requestAnimationFrame(() => document.querySelector<HTMLElement>(`[data-task="${id}"] .task-main`)?.focus());
}

function Section(props: {
  section: ListSection;
  children: ReactNode;
  onDropOnHeading(id: string): void;
}) {
  const { section } = props;
  const [dropProps, over] = useDropTarget((id) => props.onDropOnHeading(id), () => section.target !== undefined);
  const headingId = `section-${section.key || "first"}`;
  return (
    <section className={`task-section${over ? " drop-into" : ""}`} aria-labelledby={section.label ? headingId : undefined} {...dropProps}>
      {section.label && (
        <header className="section-head">
          <h2 id={headingId}>
            <span className="section-label" title={section.label}>
              {section.label}
            </span>
            {section.detail && <span className="section-detail">{section.detail}</span>}
          </h2>
          {section.actions}
        </header>
      )}
      {props.children}
      {section.tasks.length === 0 && section.empty && <p className="muted section-empty">{section.empty}</p>}
    </section>
  );
}

/**
 * Sections of task rows with drag and drop, keyboard moves and the editor in place. Long lists
 * draw their first rows at once and the rest as the person scrolls.
 */
export function TaskList({
  store,
  sections,
  today,
  showWhen,
  ownerOf,
}: {
  store: LocalStore;
  sections: ListSection[];
  today: string;
  showWhen: boolean;
  ownerOf(task: Task): string;
}) {
  const pending = usePending();
  const recorded = useRecorded();
  const runningTask = useRunningTask();
  useReminderTicks();
  const now = Date.now();
  // The task being edited stays where it was opened, even once its changes move it elsewhere.
  const [editing, setEditing] = useState<{ id: string; section: string; index: number } | null>(null);
  const [limit, setLimit] = useState(FIRST_ROWS);
  const more = useRef<HTMLDivElement>(null);

  const visible = sections.map((section) => ({
    ...section,
    tasks: section.tasks.filter((t) => pending.get(t.id) !== "delete" && t.id !== editing?.id),
  }));
  const edited = editing ? store.tasks.get(editing.id) : null;
  if (editing && edited && pending.get(edited.id) !== "delete") {
    const home = visible.find((section) => section.key === editing.section) ?? visible[0];
    home?.tasks.splice(Math.min(editing.index, home.tasks.length), 0, edited);
  }
  const total = visible.reduce((sum, section) => sum + section.tasks.length, 0);

  useEffect(() => {
    const sentinel = more.current;
    if (!sentinel || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((entry) => entry.isIntersecting)) setLimit((n) => n + MORE_ROWS);
    });
    observer.observe(sentinel);
    return () => observer.disconnect();
  }, [total > limit]);

  // The rows get handlers that never change, so that a change redraws only the rows it touched.
  const latest = useRef({ visible, today });
  latest.current = { visible, today };
  const handlers = useMemo(() => {
    const sectionOf = (id: string) => latest.current.visible.find((section) => section.tasks.some((t) => t.id === id));
    const dropOnRow = (id: string, targetId: string, after: boolean) => {
      const section = sectionOf(targetId);
      const task = store.tasks.get(id);
      if (!section || !task) return;
      attempt(() => {
        if (sectionOf(id)?.key !== section.key && section.target) moveTask(store, task, section.target, latest.current.today);
        if (!section.ordering) return;
        const rest = orderIds(store, section.ordering).filter((other) => other !== id);
        const at = rest.indexOf(targetId);
        const before = after ? (rest[at + 1] ?? null) : targetId;
        reorderIn(store, section.ordering, moveInOrder(rest, id, before));
      });
      focusRow(id);
    };
    return {
      sectionOf,
      dropOnRow,
      dropInto(section: ListSection, id: string) {
        const task = store.tasks.get(id);
        if (!task || !section.target || sectionOf(id)?.key === section.key) return;
        attempt(() => moveTask(store, task, section.target!, latest.current.today));
      },
      step(id: string, by: -1 | 1) {
        const tasks = sectionOf(id)?.tasks ?? [];
        const neighbour = tasks[tasks.findIndex((t) => t.id === id) + by];
        if (neighbour) dropOnRow(id, neighbour.id, by === 1);
      },
      open(id: string) {
        const section = sectionOf(id);
        if (section) setEditing({ id, section: section.key, index: section.tasks.findIndex((t) => t.id === id) });
      },
    };
  }, [store]);

  let shown = 0;
  return (
    <div className="task-list">
      {visible.map((section) => {
        const room = Math.max(0, limit - shown);
        const tasks = section.tasks.slice(0, room);
        shown += tasks.length;
        if (room === 0 && section.tasks.length > 0) return null;
        return (
          <Section key={section.key} section={section} onDropOnHeading={(id) => handlers.dropInto(section, id)}>
            {tasks.length > 0 && (
              <ul className="task-rows" aria-label={section.label ?? "To-dos"}>
                {tasks.map((task) =>
                  editing?.id === task.id ? (
                    <li key={task.id} className="task-row editing" data-task={task.id}>
                      <TaskEditor
                        store={store}
                        task={task}
                        today={today}
                        onClose={() => {
                          setEditing(null);
                          focusRow(task.id);
                        }}
                      />
                    </li>
                  ) : (
                    <TaskRow
                      key={task.id}
                      store={store}
                      task={task}
                      today={today}
                      owner={ownerOf(task)}
                      recordedSec={recorded.tasks.get(task.id) ?? 0}
                      timing={runningTask === task.id}
                      pending={pending.get(task.id)}
                      showWhen={showWhen}
                      reminderDue={task.reminderAt !== null && task.reminderAt.getTime() <= now}
                      onOpen={handlers.open}
                      onStep={section.ordering ? handlers.step : undefined}
                      onDropTask={section.ordering || section.target ? handlers.dropOnRow : undefined}
                    />
                  ),
                )}
              </ul>
            )}
          </Section>
        );
      })}
      {total > limit && (
        <div ref={more} className="more-rows">
          <button type="button" onClick={() => setLimit((n) => n + MORE_ROWS)}>
            Show {Math.min(MORE_ROWS, total - limit)} more of {total - limit}
          </button>
        </div>
      )}
    </div>
  );
}
