import { isDay } from "./days.ts";
import type { Task } from "./records.ts";

export type ListKey = "inbox" | "today" | "upcoming" | "anytime" | "someday" | "logbook";
export const LIST_KEYS: readonly ListKey[] = ["inbox", "today", "upcoming", "anytime", "someday", "logbook"];

export function isClosed(task: Task): boolean {
  return task.done || task.canceled;
}

/** The one list a task belongs to on `today`. */
export function listOf(task: Task, today: string): ListKey {
  if (isClosed(task)) return "logbook";
  if (task.when === "someday") return "someday";
  if (isDay(task.when)) return task.when <= today ? "today" : "upcoming";
  return task.project || task.client ? "anytime" : "inbox";
}

/** Open tasks scheduled for today or earlier, or due by today. */
export function showsInToday(task: Task, today: string): boolean {
  if (isClosed(task)) return false;
  return listOf(task, today) === "today" || (task.dueDate !== "" && task.dueDate <= today);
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
