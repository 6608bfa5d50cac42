// How the task lists are divided for the screens: Today's evening section, Upcoming by day and
// month, Anytime and Someday by project and client, Logbook by completion day.
import { addDays, dayParts, localDay, weekday } from "./days.ts";
import type { Task } from "./records.ts";
import { scheduleOf } from "./task-lists.ts";
import { dayLabel, monthLabel, shortDate, WEEKDAY_NAMES } from "./task-texts.ts";

export interface TaskSection {
  /** Stable within a list: a day, "YYYY-MM", a project or client id, or "". */
  key: string;
  label: string;
  /** A second, quieter line: the date of a day heading, the client of a project. */
  detail: string;
  /** The day a task dropped on this section is scheduled for (Upcoming's day headings). */
  day?: string;
  project?: string;
  client?: string;
  tasks: Task[];
}

/** Today's tasks (in Today's order) split into the day and "This Evening". */
export function todaySections(tasks: Task[]): { day: Task[]; evening: Task[] } {
  return { day: tasks.filter((t) => !t.evening), evening: tasks.filter((t) => t.evening) };
}

/**
 * Upcoming's tasks (in Upcoming's order) under the next seven days, each named and present even
 * when empty so that a task can be dropped on it, then under the months that have tasks.
 */
export function upcomingSections(tasks: Task[], today: string): TaskSection[] {
  const sections: TaskSection[] = [];
  const byKey = new Map<string, TaskSection>();
  for (let i = 1; i <= 7; i++) {
    const day = addDays(today, i);
    const section: TaskSection = {
      key: day,
      label: i === 1 ? "Tomorrow" : WEEKDAY_NAMES[weekday(day)]!,
      detail: shortDate(day, today),
      day,
      tasks: [],
    };
    sections.push(section);
    byKey.set(day, section);
  }
  for (const task of tasks) {
    const when = scheduleOf(task);
    let section = byKey.get(when);
    if (!section) {
      const { year, monthIndex } = dayParts(when);
      const key = when.slice(0, 7);
      section = byKey.get(key);
      if (!section) {
        section = { key, label: monthLabel(year, monthIndex, today), detail: "", tasks: [] };
        sections.push(section);
        byKey.set(key, section);
      }
    }
    section.tasks.push(task);
  }
  return sections;
}

export interface OwnerNames {
  project(id: string): { name: string; client: string } | null;
  client(id: string): { name: string } | null;
}

/**
 * Tasks (in their list's order) by what they belong to: loose tasks first, then by client name,
 * each client's own tasks before its projects', projects by name.
 */
export function ownerSections(tasks: Task[], names: OwnerNames): TaskSection[] {
  const byKey = new Map<string, TaskSection & { sortClient: string; sortName: string; rank: number }>();
  for (const task of tasks) {
    const key = task.project ? `p:${task.project}` : task.client ? `c:${task.client}` : "";
    let section = byKey.get(key);
    if (!section) {
      if (task.project) {
        const project = names.project(task.project);
        const client = project?.client ? (names.client(project.client)?.name ?? "") : "";
        const name = project?.name ?? "Unknown project";
        section = { key, label: name, detail: client, project: task.project, tasks: [], sortClient: client, sortName: name, rank: 2 };
      } else if (task.client) {
        const name = names.client(task.client)?.name ?? "Unknown client";
        section = { key, label: name, detail: "", client: task.client, tasks: [], sortClient: name, sortName: "", rank: 1 };
      } else section = { key, label: "No project", detail: "", tasks: [], sortClient: "", sortName: "", rank: 0 };
      byKey.set(key, section);
    }
    section.tasks.push(task);
  }
  return [...byKey.values()]
    .sort((a, b) => {
      if ((a.rank === 0) !== (b.rank === 0)) return a.rank === 0 ? -1 : 1;
      // Projects without a client come after every client.
      if ((a.sortClient === "") !== (b.sortClient === "")) return a.sortClient === "" ? 1 : -1;
      return a.sortClient.localeCompare(b.sortClient) || a.rank - b.rank || a.sortName.localeCompare(b.sortName);
    })
    .map(({ sortClient: _c, sortName: _n, rank: _r, ...section }) => section);
}

/** Logbook's tasks (latest first) by the local day they were completed on. */
export function logbookSections(tasks: Task[], today: string): TaskSection[] {
  const sections: TaskSection[] = [];
  let current: TaskSection | null = null;
  for (const task of tasks) {
    const day = task.completedAt ? localDay(task.completedAt) : "";
    if (!current || current.key !== day) {
      current = { key: day, label: day ? dayLabel(day, today) : "Undated", detail: "", tasks: [] };
      sections.push(current);
    }
    current.tasks.push(task);
  }
  return sections;
}

/**
 * The ids of `order` with `moving` put just before `before` (at the end when it is none): the
 * order a drag or a keyboard move hands to `reorder` or `reorderToday`.
 */
export function moveInOrder(order: readonly string[], moving: string, before: string | null): string[] {
  const rest = order.filter((id) => id !== moving);
  const at = before === null ? -1 : rest.indexOf(before);
  if (at < 0) return [...rest, moving];
  return [...rest.slice(0, at), moving, ...rest.slice(at)];
}
