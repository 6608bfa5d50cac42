// What the project and task picker lists for a typed query, and what it offers to create.
import type { ExpandedProject, Task } from "./records.ts";
import { isClosed, positionOrder } from "./task-lists.ts";

/** What a session, an entry or a pick is about: a project and a task, "" for none. */
export interface Target {
  project: string;
  task: string;
}

export const NO_TARGET: Target = { project: "", task: "" };
export const NO_CLIENT_NAME = "No client";

export interface PickerProject {
  project: ExpandedProject;
  /** The project's open tasks that match, in their list order. */
  tasks: Task[];
}

export interface PickerGroup {
  /** The client id, "" for projects without a client. */
  client: string;
  name: string;
  projects: PickerProject[];
}

/** One row the keyboard moves over: a project, or one of its tasks. */
export interface PickerRow {
  target: Target;
  project: ExpandedProject;
  task: Task | null;
}

export type PickerCreate = { kind: "project"; name: string } | { kind: "task"; title: string; project: ExpandedProject };

export function sameTarget(a: Target, b: Target): boolean {
  return a.project === b.project && a.task === b.task;
}

const fold = (text: string) => text.trim().toLocaleLowerCase();

/**
 * The selectable projects and their open tasks that match `query`, grouped by client. Groups and
 * projects are in locale order; a project whose name (or client's name) matches keeps all its
 * open tasks, otherwise only the tasks whose title matches are listed under it.
 */
export function pickerGroups(projects: readonly ExpandedProject[], tasks: Iterable<Task>, query: string): PickerGroup[] {
  const wanted = fold(query);
  const collator = new Intl.Collator(undefined, { sensitivity: "base", numeric: true });
  const tasksByProject = new Map<string, Task[]>();
  for (const task of tasks) {
    if (!task.project || isClosed(task)) continue;
    let list = tasksByProject.get(task.project);
    if (!list) tasksByProject.set(task.project, (list = []));
    list.push(task);
  }
  const groups = new Map<string, PickerGroup>();
  for (const project of projects) {
    const clientName = project.expand?.client?.name ?? "";
    const own = tasksByProject.get(project.id) ?? [];
    const whole = wanted === "" || fold(project.name).includes(wanted) || (clientName !== "" && fold(clientName).includes(wanted));
    const matching = whole ? own : own.filter((task) => fold(task.title).includes(wanted));
    if (!whole && matching.length === 0) continue;
    const key = project.client && project.expand?.client ? project.client : "";
    let group = groups.get(key);
    if (!group) groups.set(key, (group = { client: key, name: key ? clientName || NO_CLIENT_NAME : NO_CLIENT_NAME, projects: [] }));
    group.projects.push({ project, tasks: [...matching].sort(positionOrder) });
  }
  const sorted = [...groups.values()].sort((a, b) => collator.compare(a.name, b.name));
  for (const group of sorted) group.projects.sort((a, b) => collator.compare(a.project.name, b.project.name));
  return sorted;
}

/** The rows of the groups in the order they are shown. */
export function pickerRows(groups: readonly PickerGroup[]): PickerRow[] {
  const rows: PickerRow[] = [];
  for (const group of groups) {
    for (const { project, tasks } of group.projects) {
      rows.push({ target: { project: project.id, task: "" }, project, task: null });
      for (const task of tasks) rows.push({ target: { project: project.id, task: task.id }, project, task });
    }
  }
  return rows;
}

/**
 * What the typed text can become: a new project unless one of that name exists, and a new task
 * in `within` unless it already has an open task of that title.
 */
export function pickerCreates(
  query: string,
  projects: readonly ExpandedProject[],
  tasks: Iterable<Task>,
  within: ExpandedProject | null,
): PickerCreate[] {
  const name = query.trim();
  if (name === "") return [];
  const wanted = fold(name);
  const creates: PickerCreate[] = [];
  if (within) {
    let exists = false;
    for (const task of tasks) {
      if (task.project === within.id && !isClosed(task) && fold(task.title) === wanted) {
        exists = true;
        break;
      }
    }
    if (!exists) creates.push({ kind: "task", title: name, project: within });
  }
  if (!projects.some((project) => fold(project.name) === wanted)) creates.push({ kind: "project", name });
  return creates;
}
