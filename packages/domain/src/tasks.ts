import { CLIENT_NOT_FOUND } from "./clients.ts";
import { addDays, daysBetween, isDay, localDay, shiftInstantByDays } from "./days.ts";
import { fail } from "./errors.ts";
import { instant } from "./fields.ts";
import { newId } from "./ids.ts";
import { readTask, type ChecklistItem, type Heading, type Project, type Task } from "./records.ts";
import { nextRepeatDate, validateRepeatRule, type RepeatRule } from "./repeat.ts";
import type { StoreCore } from "./store-core.ts";
import { checkDueDate, checkEstimate, checkTitle, checkWhen, cleanChecklist, cleanTags } from "./task-input.ts";
import {
  closedOrder,
  groupOf,
  isClosed,
  LIST_KEYS,
  dueDayOf,
  listOf,
  orderOf,
  scheduleOf,
  positionOrder,
  showsInToday,
  todayOrder,
  type ListKey,
} from "./task-lists.ts";

export const TASK_NOT_FOUND = "Task not found.";
const PROJECT_NOT_FOUND = "Project not found.";
const HEADING_NOT_FOUND = "Heading not found.";
export const HEADING_NEEDS_PROJECT = "Only a project's task can go under a heading.";

export interface TaskInput {
  title?: string;
  notes?: string;
  project?: string;
  client?: string;
  heading?: string;
  done?: boolean;
  canceled?: boolean;
  dueDate?: string;
  when?: string;
  evening?: boolean;
  checklist?: Array<Partial<ChecklistItem>>;
  tags?: string[];
  repeat?: Partial<RepeatRule> | null;
  reminderAt?: Date | string | null;
  position?: number;
  todayPosition?: number;
  estimateMin?: number;
  attachments?: string[];
  clientRef?: string;
}

export interface TaskFilters {
  /** The empty text selects tasks without a project. */
  project?: string;
  /** Tasks of the client, directly or through their project. */
  client?: string;
  tag?: string;
  search?: string;
  list?: ListKey;
  /** Done tasks are included unless this is false. */
  includeDone?: boolean;
  /** Canceled tasks are included unless this is false. */
  includeCanceled?: boolean;
}

export interface TaskGroup {
  /** None for the first group: tasks without a heading, or under a missing or archived one. */
  heading: Heading | null;
  tasks: Task[];
}

export interface TagCount {
  tag: string;
  tasks: number;
  projects: number;
  count: number;
}

/** The day a task's repeat rule counts from: its scheduled day, else its due day, else today. */
export function repeatBaseOf(task: Pick<Task, "when" | "dueDate">, today: string): string {
  const scheduled = scheduleOf(task);
  return isDay(scheduled) ? scheduled : dueDayOf(task) || today;
}

/** Marks every open task that matches done (or canceled), without making repeat instances. */
export function completeTasks(core: StoreCore, match: (task: Task) => boolean, canceled: boolean): void {
  const now = core.now();
  for (const task of core.tasks.all()) {
    if (isClosed(task) || !match(task)) continue;
    core.update("tasks", task, { ...task, done: !canceled, canceled, completedAt: now, updated: now });
  }
}

function checkFields(input: TaskInput): Partial<Task> {
  const fields: Partial<Task> = {};
  if (input.title !== undefined) fields.title = checkTitle(input.title);
  if (input.notes !== undefined) fields.notes = String(input.notes);
  if (input.dueDate !== undefined) fields.dueDate = checkDueDate(input.dueDate);
  if (input.when !== undefined) fields.when = checkWhen(input.when);
  if (input.evening !== undefined) fields.evening = input.evening === true;
  if (input.checklist !== undefined) fields.checklist = cleanChecklist(input.checklist);
  if (input.tags !== undefined) fields.tags = cleanTags(input.tags);
  if (input.estimateMin !== undefined) fields.estimateMin = checkEstimate(input.estimateMin);
  if (input.repeat !== undefined) fields.repeat = validateRepeatRule(input.repeat);
  if (input.reminderAt !== undefined) fields.reminderAt = instant(input.reminderAt);
  if (input.attachments !== undefined) fields.attachments = input.attachments.filter((a) => typeof a === "string");
  if (input.clientRef !== undefined) fields.clientRef = String(input.clientRef);
  if (input.position !== undefined) fields.position = input.position;
  if (input.todayPosition !== undefined) fields.todayPosition = input.todayPosition;
  return fields;
}

export class Tasks {
  constructor(private readonly core: StoreCore) {}

  private today(): string {
    return localDay(this.core.clock.now());
  }

  get(id: string): Task | null {
    return this.core.tasks.get(id) ?? null;
  }

  list(filters: TaskFilters = {}): Task[] {
    const today = this.today();
    const search = filters.search?.trim().toLowerCase() ?? "";
    const result = this.core.tasks.all().filter((task) => {
      if (filters.project !== undefined && task.project !== filters.project) return false;
      if (filters.client !== undefined && !this.belongsToClient(task, filters.client)) return false;
      if (filters.tag !== undefined && !task.tags.includes(filters.tag)) return false;
      if (search !== "" && !task.title.toLowerCase().includes(search) && !task.notes.toLowerCase().includes(search)) return false;
      if (filters.list === "today" && !showsInToday(task, today)) return false;
      if (filters.list !== undefined && filters.list !== "today" && listOf(task, today) !== filters.list) return false;
      if (filters.includeDone === false && task.done) return false;
      if (filters.includeCanceled === false && task.canceled) return false;
      return true;
    });
    return result.sort(orderOf(filters.list));
  }

  /** Per project id, its open tasks and its closed ones (canceled counting as done). */
  counts(): Record<string, { open: number; done: number }> {
    const counts: Record<string, { open: number; done: number }> = {};
    for (const task of this.core.tasks.values()) {
      if (!task.project) continue;
      const entry = (counts[task.project] ??= { open: 0, done: 0 });
      if (isClosed(task)) entry.done++;
      else entry.open++;
    }
    return counts;
  }

  /** Per list, its tasks; a task in Today by its due date only is counted under both lists. */
  listCounts(): Record<ListKey, number> {
    const today = this.today();
    const counts = Object.fromEntries(LIST_KEYS.map((key) => [key, 0])) as Record<ListKey, number>;
    for (const task of this.core.tasks.values()) {
      const list = listOf(task, today);
      counts[list]++;
      if (list !== "today" && showsInToday(task, today)) counts.today++;
    }
    return counts;
  }

  /** A project's own list: tasks without an open heading first, then each open heading in order. */
  projectGroups(projectId: string): TaskGroup[] {
    const project = this.core.projects.get(projectId) ?? fail(PROJECT_NOT_FOUND);
    const headings = project.headings.filter((h) => !h.archived).sort((a, b) => a.position - b.position);
    const groups: TaskGroup[] = [{ heading: null, tasks: [] }, ...headings.map((heading) => ({ heading, tasks: [] as Task[] }))];
    const byHeading = new Map(groups.slice(1).map((group) => [group.heading!.id, group]));
    for (const task of this.core.tasks.values()) {
      if (task.project !== projectId) continue;
      (byHeading.get(task.heading) ?? groups[0]!).tasks.push(task);
    }
    for (const group of groups) {
      const open = group.tasks.filter((t) => !isClosed(t)).sort(positionOrder);
      const closed = group.tasks.filter(isClosed).sort(closedOrder);
      group.tasks = [...open, ...closed];
    }
    return groups;
  }

  /** The seconds recorded on each task and each project: the durations of their stopped entries. */
  recorded(): { tasks: Map<string, number>; projects: Map<string, number> } {
    const tasks = new Map<string, number>();
    const projects = new Map<string, number>();
    for (const entry of this.core.timeEntries.values()) {
      if (entry.end === null || entry.durationSec <= 0) continue;
      if (entry.task) tasks.set(entry.task, (tasks.get(entry.task) ?? 0) + entry.durationSec);
      if (entry.project) projects.set(entry.project, (projects.get(entry.project) ?? 0) + entry.durationSec);
    }
    return { tasks, projects };
  }

  /** Closed tasks over all tasks of the project; 0 without tasks. */
  progress(projectId: string): number {
    const count = this.counts()[projectId];
    if (!count) return 0;
    return count.done / (count.open + count.done);
  }

  create(input: TaskInput): Task {
    const fields = checkFields({ ...input, title: input.title ?? "" });
    const project = input.project ? this.requireProject(input.project) : null;
    const client = !project && input.client ? this.requireClient(input.client) : "";
    const heading = input.heading ? this.checkHeading(project, input.heading) : "";
    const now = this.core.now();
    const closed = input.done === true || input.canceled === true;
    const draft = readTask({
      ...fields,
      id: newId(),
      created: now,
      updated: now,
      owner: "",
      project: project?.id ?? "",
      client,
      heading,
      done: input.done === true,
      canceled: input.done !== true && input.canceled === true,
      completedAt: closed ? now : null,
    });
    const task: Task = {
      ...draft,
      position: fields.position ?? this.nextPosition(draft),
      todayPosition: fields.todayPosition ?? this.initialTodayPosition(draft),
    };
    return this.core.change(() => this.core.create("tasks", task));
  }

  update(id: string, input: TaskInput): Task {
    const old = this.require(id);
    const fields = checkFields(input);
    const next: Task = { ...old, ...fields };

    if (input.client !== undefined && input.project === undefined && input.client !== "") {
      next.client = this.requireClient(input.client);
      next.project = "";
    } else {
      if (input.project !== undefined) next.project = input.project ? this.requireProject(input.project).id : "";
      if (input.client !== undefined) next.client = input.client ? this.requireClient(input.client) : "";
    }
    if (next.project) next.client = "";

    if (input.heading !== undefined) {
      const project = next.project ? this.requireProject(next.project) : null;
      next.heading = input.heading ? this.checkHeading(project, input.heading) : "";
    } else if (next.project !== old.project) next.heading = "";

    const moved = next.project !== old.project || next.heading !== old.heading || next.client !== old.client;
    if (moved && fields.position === undefined) next.position = this.nextPosition(next, id);

    const now = this.core.now();
    this.applyClosing(old, next, input, now);
    if (next.when !== old.when && fields.todayPosition === undefined) {
      next.todayPosition = isDay(next.when) && next.when <= this.today() ? this.nextTodayPosition(id) : 0;
    }
    next.updated = now;
    // Worked out before anything is written, so the completion and its next instance land together.
    const instance = !old.done && next.done && next.repeat ? this.nextInstance(next) : null;

    return this.core.change(() => {
      this.core.update("tasks", old, next);
      if (instance) this.core.create("tasks", instance);
      return next;
    });
  }

  setDone(id: string, done = true): Task {
    return this.update(id, { done });
  }

  cancel(id: string): Task {
    return this.update(id, { canceled: true });
  }

  /** Reopens a done or canceled task. */
  restore(id: string): Task {
    return this.update(id, { done: false, canceled: false });
  }

  /** Numbers the project's tasks 1, 2, ... in the given order, the ones not named after in their order. */
  reorder(projectId: string, ids: string[]): void {
    const tasks = this.core.tasks.all().filter((t) => t.project === projectId);
    this.renumber(tasks, ids, positionOrder, "position");
  }

  /** Numbers the tasks shown in Today 1, 2, ... in the given order, the others after in their order. */
  reorderToday(ids: string[]): void {
    const today = this.today();
    const tasks = this.core.tasks.all().filter((t) => showsInToday(t, today));
    this.renumber(tasks, ids, todayOrder, "todayPosition");
  }

  moveToHeading(id: string, headingId: string): Task {
    const task = this.require(id);
    if (!task.project) fail(HEADING_NEEDS_PROJECT);
    if (task.heading === headingId) return task;
    return this.update(id, { heading: headingId });
  }

  setChecklist(id: string, checklist: Array<Partial<ChecklistItem>>): Task {
    return this.update(id, { checklist });
  }

  /** Attachments stay on this device: the change is stored but never queued for the server. */
  setAttachments(id: string, attachments: string[]): Task {
    const old = this.require(id);
    const next: Task = { ...old, attachments: attachments.filter((a) => typeof a === "string"), updated: this.core.now() };
    return this.core.change(() => {
      this.core.tasks.put(next);
      this.core.touch("tasks");
      return next;
    });
  }

  addTag(id: string, tag: string): Task {
    return this.update(id, { tags: [...this.require(id).tags, tag] });
  }

  removeTag(id: string, tag: string): Task {
    return this.update(id, { tags: this.require(id).tags.filter((t) => t !== tag.trim()) });
  }

  remove(id: string): void {
    this.require(id);
    this.core.change(() => this.core.remove("tasks", id));
  }

  /** Deletes the project's closed tasks; returns how many. */
  clearDone(projectId: string): number {
    const closed = this.core.tasks.all().filter((t) => t.project === projectId && isClosed(t));
    this.core.change(() => {
      for (const task of closed) this.core.remove("tasks", task.id);
    });
    return closed.length;
  }

  /** Every tag on an open task or on a project that is neither archived nor done. */
  tags(): TagCount[] {
    const counts = new Map<string, TagCount>();
    const entry = (tag: string) => {
      let count = counts.get(tag);
      if (!count) counts.set(tag, (count = { tag, tasks: 0, projects: 0, count: 0 }));
      count.count++;
      return count;
    };
    for (const task of this.core.tasks.values()) if (!isClosed(task)) for (const tag of task.tags) entry(tag).tasks++;
    for (const project of this.core.projects.values()) {
      if (project.archived || project.status === "done") continue;
      for (const tag of project.tags) entry(tag).projects++;
    }
    return [...counts.values()].sort((a, b) => a.tag.localeCompare(b.tag));
  }

  private require(id: string): Task {
    return this.core.tasks.get(id) ?? fail(TASK_NOT_FOUND);
  }

  private requireProject(id: string): Project {
    return this.core.projects.get(id) ?? fail(PROJECT_NOT_FOUND);
  }

  private requireClient(id: string): string {
    return this.core.clients.has(id) ? id : fail(CLIENT_NOT_FOUND);
  }

  private checkHeading(project: Project | null, headingId: string): string {
    if (!project) fail(HEADING_NEEDS_PROJECT);
    return project.headings.some((h) => h.id === headingId && !h.archived) ? headingId : fail(HEADING_NOT_FOUND);
  }

  private belongsToClient(task: Task, clientId: string): boolean {
    if (task.client === clientId) return true;
    return task.project !== "" && this.core.projects.get(task.project)?.client === clientId;
  }

  private nextPosition(task: Pick<Task, "project" | "heading" | "client">, except?: string): number {
    const group = groupOf(task);
    let max = 0;
    for (const other of this.core.tasks.values()) {
      if (other.id !== except && groupOf(other) === group) max = Math.max(max, other.position);
    }
    return max + 1;
  }

  private nextTodayPosition(except?: string): number {
    const today = this.today();
    let max = 0;
    for (const other of this.core.tasks.values()) {
      if (other.id !== except && showsInToday(other, today)) max = Math.max(max, other.todayPosition);
    }
    return max + 1;
  }

  private initialTodayPosition(task: Task): number {
    return !isClosed(task) && isDay(task.when) && task.when <= this.today() ? this.nextTodayPosition(task.id) : 0;
  }

  private applyClosing(old: Task, next: Task, input: TaskInput, now: Date): void {
    if (input.done === true && !old.done) {
      next.done = true;
      next.canceled = false;
      next.completedAt = now;
    } else if (input.done === false && old.done) {
      next.done = false;
      if (!next.canceled) next.completedAt = null;
    }
    if (input.canceled === true && !old.canceled) {
      next.canceled = true;
      next.done = false;
      next.completedAt = now;
    } else if (input.canceled === false && old.canceled) {
      next.canceled = false;
      if (!next.done) next.completedAt = null;
    }
  }

  /** The next instance of a repeating task that has just been completed, or none. */
  private nextInstance(task: Task): Task | null {
    const today = this.today();
    const scheduled = scheduleOf(task);
    const due = dueDayOf(task);
    const base = repeatBaseOf(task, today);
    const next = nextRepeatDate(task.repeat!, base, today);
    if (next === null || !isDay(next)) return null;
    const shift = daysBetween(base, next);
    let when = scheduled;
    let dueDate = due;
    if (isDay(scheduled)) {
      when = next;
      dueDate = due ? addDays(due, shift) : "";
      if (!isDay(dueDate)) dueDate = "";
    } else if (due) dueDate = next;
    else when = next;
    const now = this.core.now();
    const instance: Task = {
      ...task,
      id: newId(),
      created: now,
      updated: now,
      owner: "",
      when,
      dueDate,
      checklist: task.checklist.map((item) => ({ ...item, done: false })),
      reminderAt: task.reminderAt ? shiftInstantByDays(task.reminderAt, shift) : null,
      done: false,
      canceled: false,
      completedAt: null,
      attachments: [],
      clientRef: "",
      todayPosition: 0,
    };
    // The completed task leaves Today, so its own place there is not counted.
    instance.todayPosition = isDay(when) && when <= today ? this.nextTodayPosition(task.id) : 0;
    return instance;
  }

  private renumber(tasks: Task[], ids: string[], order: (a: Task, b: Task) => number, field: "position" | "todayPosition"): void {
    const byId = new Map(tasks.map((t) => [t.id, t]));
    const named = [...new Set(ids)].map((id) => byId.get(id)).filter((t): t is Task => t !== undefined);
    const rest = tasks.filter((t) => !named.includes(t)).sort(order);
    const now = this.core.now();
    this.core.change(() => {
      [...named, ...rest].forEach((task, i) => {
        if (task[field] !== i + 1) this.core.update("tasks", task, { ...task, [field]: i + 1, updated: now });
      });
    });
  }
}
