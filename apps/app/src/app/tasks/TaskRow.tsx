import {
  dueDayOf,
  dueText,
  formatDurationShort,
  isClosed,
  localDay,
  repeatRuleText,
  scheduleOf,
  whenText,
  type LocalStore,
  type Task,
} from "@wrenfield/domain";
import { memo, type KeyboardEvent } from "react";
import { useServices } from "../hooks.ts";
import { completeTask, pauseTiming, reopenTask, startTiming } from "./actions.ts";
import type { DeferredKind } from "./deferred.ts";
import { dragSourceProps, useDropTarget } from "./drag.ts";
import { BellIcon, ChecklistIcon, GripIcon, PauseIcon, PlayIcon, RepeatIcon } from "./icons.tsx";

export interface TaskRowProps {
  store: LocalStore;
  task: Task;
  today: string;
  /** The project or client shown on the row; "" on the task's own project page. */
  owner: string;
  recordedSec: number;
  timing: boolean;
  pending: DeferredKind | undefined;
  /** Whether the row shows its day: not in Today, where every day is today. */
  showWhen: boolean;
  /** The task's reminder time has come. */
  reminderDue: boolean;
  onOpen(id: string): void;
  /** Keyboard reordering: moves the task one place up or down in its group. */
  onStep?(id: string, step: -1 | 1): void;
  /** A task dropped on this row, to go before it (or after it, in the lower half). */
  onDropTask?(id: string, beforeId: string, after: boolean): void;
}

const timeOf = (date: Date) => `${String(date.getHours()).padStart(2, "0")}:${String(date.getMinutes()).padStart(2, "0")}`;

function reminderText(at: Date, today: string): string {
  const day = localDay(at);
  return day === today ? timeOf(at) : `${whenText(day, false, today)} ${timeOf(at)}`;
}

/** One task in a list: tick, title and marks, time recorded and the play button. A click opens the editor. */
export const TaskRow = memo(function TaskRow(props: TaskRowProps) {
  const { store, task, today, owner, recordedSec, timing, pending } = props;
  const { focus } = useServices();
  const [dropProps, over] = useDropTarget(
    (id, after) => props.onDropTask?.(id, task.id, after),
    (id) => props.onDropTask !== undefined && id !== task.id,
  );
  const closed = isClosed(task);
  const ticked = task.done || pending === "complete";
  const struck = closed || pending === "complete" || pending === "cancel";
  const when = scheduleOf(task);
  const due = dueDayOf(task);
  const whenMark = props.showWhen || when < today ? whenText(when, task.evening, today) : "";
  const checked = task.checklist.filter((item) => item.done).length;
  const reminderDue = props.reminderDue && !closed;

  const toggle = () => {
    if (pending === "complete" || pending === "cancel" || closed) reopenTask(store, task);
    else completeTask(store, task);
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (!props.onStep || !event.altKey || (event.key !== "ArrowUp" && event.key !== "ArrowDown")) return;
    event.preventDefault();
    props.onStep(task.id, event.key === "ArrowUp" ? -1 : 1);
  };

  const classes = ["task-row", struck ? "struck" : "", task.canceled || pending === "cancel" ? "canceled" : "", over ? `drop-${over}` : ""];
  return (
    <li className={classes.join(" ")} data-task={task.id} {...(closed ? {} : dragSourceProps(task.id))} {...dropProps} onKeyDown={onKeyDown}>
      {!closed && (
        <span className="task-grip" aria-hidden="true">
          <GripIcon />
        </span>
      )}
      <input
        type="checkbox"
        className="task-check"
        checked={ticked}
        aria-label={ticked || task.canceled ? `Reopen “${task.title}”` : `Complete “${task.title}”`}
        onChange={toggle}
      />
      <button type="button" className="task-main" title={task.title} aria-keyshortcuts={props.onStep ? "Alt+ArrowUp Alt+ArrowDown" : undefined} onClick={() => props.onOpen(task.id)}>
        <span className="task-row-title">{task.title}</span>
        <span className="task-marks">
          {owner && <span className="task-owner">{owner}</span>}
          {task.tags.map((tag) => (
            <span key={tag} className="task-tag">
              {tag}
            </span>
          ))}
          {whenMark && <span className={`task-when${when !== "someday" && when < today && !closed ? " overdue" : ""}`}>{whenMark}</span>}
          {due && <span className={`task-due${!closed && due < today ? " overdue" : due === today ? " soon" : ""}`}>{dueText(due, today)}</span>}
          {task.checklist.length > 0 && (
            <span className="task-checklist" title="Checklist">
              <ChecklistIcon /> {checked}/{task.checklist.length}
            </span>
          )}
          {task.repeat && (
            <span className="task-repeat" title={`Repeats ${repeatRuleText(task.repeat)}`} aria-label={`Repeats ${repeatRuleText(task.repeat)}`}>
              <RepeatIcon />
            </span>
          )}
          {task.estimateMin > 0 && (
            <span className="task-estimate" title="Estimate">
              ~{formatDurationShort(task.estimateMin * 60)}
            </span>
          )}
          {task.reminderAt && !closed && (
            <span className={`task-reminder${reminderDue ? " due" : ""}`} title={reminderDue ? "Reminder due" : "Reminder"}>
              <BellIcon /> {reminderText(task.reminderAt, today)}
            </span>
          )}
        </span>
      </button>
      {recordedSec >= 60 && (
        <span className="task-recorded" title="Time recorded on this to-do">
          {formatDurationShort(recordedSec)}
        </span>
      )}
      {closed && (
        <button type="button" className="text-button task-restore" aria-label={`Restore “${task.title}”`} onClick={toggle}>
          Restore
        </button>
      )}
      {!closed &&
        (timing ? (
          <button type="button" className="task-play timing" aria-label={`Pause the session on “${task.title}”`} onClick={() => pauseTiming(store)}>
            <PauseIcon />
          </button>
        ) : (
          <button type="button" className="task-play" aria-label={`Start a session on “${task.title}”`} onClick={() => startTiming(focus, task)}>
            <PlayIcon />
          </button>
        ))}
    </li>
  );
});
