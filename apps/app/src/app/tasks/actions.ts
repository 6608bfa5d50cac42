// The actions a task row and the editor offer, with their moment of grace and their undo.
import type { FocusSession, LocalStore, Task } from "@wrenfield/domain";
import { defer, DEFER_MS, takeBack } from "./deferred.ts";
import { offerUndo, showError } from "./feedback.ts";

function attempt(action: () => void): void {
  try {
    action();
  } catch (error) {
    showError(error);
  }
}

export function completeTask(store: LocalStore, task: Task): void {
  defer(task.id, "complete", () => store.tasks.setDone(task.id));
  offerUndo(`Completed “${task.title}”`, () => takeBack(task.id), DEFER_MS.complete);
}

export function cancelTask(store: LocalStore, task: Task): void {
  defer(task.id, "cancel", () => store.tasks.cancel(task.id));
  offerUndo(`Canceled “${task.title}”`, () => takeBack(task.id), DEFER_MS.cancel);
}

export function deleteTask(store: LocalStore, task: Task): void {
  defer(task.id, "delete", () => store.tasks.remove(task.id));
  offerUndo(`Deleted “${task.title}”`, () => takeBack(task.id), DEFER_MS.delete);
}

/** Reopens a done or canceled task at once; a change still waiting is simply taken back. */
export function reopenTask(store: LocalStore, task: Task): void {
  if (takeBack(task.id)) return;
  attempt(() => store.tasks.restore(task.id));
}

/** Starts a session on the task and its project, as the session screen starts one; a running session ends. */
export function startTiming(focus: FocusSession, task: Task): void {
  attempt(() => focus.start(null, { project: task.project || undefined, task: task.id }));
}

export function pauseTiming(store: LocalStore): void {
  attempt(() => store.timeEntries.pause());
}

export { attempt };
