// Where a task can be moved, by drag and drop or from the keyboard: the same targets, the same
// store operations.
import { addDays, type LocalStore, type Task } from "@wrenfield/domain";

/** A list in the sense of a move: the six, and This Evening. */
export type ListTarget = "inbox" | "today" | "evening" | "upcoming" | "anytime" | "someday" | "logbook";

export type MoveTarget =
  | { kind: "list"; list: ListTarget }
  | { kind: "day"; day: string }
  | { kind: "evening"; evening: boolean }
  | { kind: "project"; project: string }
  | { kind: "client"; client: string }
  | { kind: "heading"; project: string; heading: string };

/** Moves a task; throws the store's refusal. */
export function moveTask(store: LocalStore, task: Task, target: MoveTarget, today: string): void {
  switch (target.kind) {
    case "list":
      switch (target.list) {
        case "inbox":
          store.tasks.update(task.id, { project: "", client: "", when: "", evening: false });
          return;
        case "today":
          store.tasks.update(task.id, { when: today, evening: false });
          return;
        case "evening":
          store.tasks.update(task.id, { when: today, evening: true });
          return;
        case "upcoming":
          store.tasks.update(task.id, { when: addDays(today, 1), evening: false });
          return;
        case "anytime":
          store.tasks.update(task.id, { when: "", evening: false });
          return;
        case "someday":
          store.tasks.update(task.id, { when: "someday", evening: false });
          return;
        case "logbook":
          store.tasks.setDone(task.id);
          return;
      }
      return;
    case "day":
      store.tasks.update(task.id, { when: target.day, evening: false });
      return;
    case "evening":
      store.tasks.update(task.id, { when: today, evening: target.evening });
      return;
    case "project":
      if (task.project !== target.project) store.tasks.update(task.id, { project: target.project });
      return;
    case "client":
      store.tasks.update(task.id, { client: target.client });
      return;
    case "heading":
      if (task.project === target.project) store.tasks.moveToHeading(task.id, target.heading);
      else store.tasks.update(task.id, { project: target.project, heading: target.heading });
      return;
  }
}
