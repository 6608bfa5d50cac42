import { isDay } from "./days.ts";
import type { Task } from "./records.ts";

export type ListKey = "inbox" | "today" | "upcoming" | "anytime" | "someday" | "logbook";
export const LIST_KEYS: readonly ListKey[] = ["inbox", "today", "upcoming", "anytime", "someday", "logbook"];

export function isClosed(task: Task): boolean {
  return task.done || task.canceled;
}

// Another client may have stored any text in `when` or `dueDate`. The record keeps it as it came
// until the person changes that field; every rule reads a text that is not a day as absent.

/** The task's `when` as the rules read it: "someday", a day, or "" for any other text. */
export function scheduleOf(task: Pick<Task, "when">): string {
  return task.when === "someday" || isDay(task.when) ? task.when : "";
}

/** The task's due day, or "" when its `dueDate` is not a day. */
export function dueDayOf(task: Pick<Task, "dueDate">): string {
  return isDay(task.dueDate) ? task.dueDate : "";
}

/** The one list a task belongs to on `today`. */
export function listOf(task: Task, today: string): ListKey {
  if (isClosed(task)) return "logbook";
  const when = scheduleOf(task);
  if (when === "someday") return "someday";
  if (when !== "") return when <= today ? "today" : "upcoming";
  return task.project || task.client ? "anytime" : "inbox";
}

/** Open tasks scheduled for today or earlier, or due by today. */
export function showsInToday(task: Task, today: string): boolean {
  if (isClosed(task)) return false;
  const due = dueDayOf(task);
  return listOf(task, today) === "today" || (due !== "" && due <= today);
}

/** The group a task's `position` orders it in. */
export function groupOf(task: Pick<Task, "project" | "heading" | "client">): string {
  if (task.project) return `project\u0000${task.project}\u0000${task.heading}`;
  return task.client ? `client\u0000${task.client}` : "none";
}

type Compare = (a: Task, b: Task) => number;

const byPosition: Compare = (a, b) => a.position - b.position;
const byCreation: Compare = (a, b) => a.created.getTime() - b.created.getTime();
const byTodayPosition: Compare = (a, b) => a.todayPosition - b.todayPosition;
const byCompletedLatest: Compare = (a, b) => (b.completedAt?.getTime() ?? 0) - (a.completedAt?.getTime() ?? 0);
const byWhen: Compare = (a, b) => (a.when < b.when ? -1 : a.when > b.when ? 1 : 0);

function chain(...compares: Compare[]): Compare {
  return (a, b) => {
    for (const compare of compares) {
      const result = compare(a, b);
      if (result !== 0) return result;
    }
    return 0;
  };
}

export const todayOrder = chain(byTodayPosition, byPosition, byCreation);
export const positionOrder = chain(byPosition, byCreation);
export const closedOrder = chain(byCompletedLatest, byPosition);

const ORDERS: Record<ListKey, Compare> = {
  today: todayOrder,
  logbook: chain(byCompletedLatest, byPosition, byCreation),
  upcoming: chain(byWhen, byPosition, byCreation),
  inbox: positionOrder,
  anytime: positionOrder,
  someday: positionOrder,
};

export function orderOf(list: ListKey | undefined): Compare {
  return list ? ORDERS[list] : positionOrder;
}
