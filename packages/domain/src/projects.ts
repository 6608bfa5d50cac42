import { CLIENT_NOT_FOUND } from "./clients.ts";
import { fail } from "./errors.ts";
import { newId } from "./ids.ts";
import { checkName, NAME_MESSAGES } from "./names.ts";
import { readProject, type ExpandedProject, type Heading, type Project } from "./records.ts";
import type { StoreCore } from "./store-core.ts";
import { checkDueDate, checkWhen, cleanTags } from "./task-input.ts";
import { completeTasks } from "./tasks.ts";

export const PROJECT_NOT_FOUND = "Project not found.";
export const HEADING_NOT_FOUND = "Heading not found.";
export const HEADING_TITLE_ERROR = NAME_MESSAGES.heading.missing;

export type ProjectInput = Partial<Omit<Project, "id" | "created" | "updated" | "owner">>;

export interface ProjectListOptions {
  includeArchived?: boolean;
  /** Only projects a new session can use: not archived and "active". */
  selectableOnly?: boolean;
  client?: string;
}

export interface CompleteOptions {
  /** Leave the project's open tasks as they are. */
  keepTasks?: boolean;
}

export class Projects {
  constructor(private readonly core: StoreCore) {}

  list(options: ProjectListOptions = {}): ExpandedProject[] {
    return this.core.projects
      .all()
      .filter((p) => options.includeArchived || !p.archived)
      .filter((p) => !options.selectableOnly || (!p.archived && p.status === "active"))
      .filter((p) => options.client === undefined || p.client === options.client)
      .sort((a, b) => a.name.localeCompare(b.name))
      .map((p) => this.core.expandProject(p));
  }

  get(id: string): ExpandedProject | null {
    const project = this.core.projects.get(id);
    return project ? this.core.expandProject(project) : null;
  }

  create(input: ProjectInput): ExpandedProject {
    const now = this.core.now();
    const fields = this.checkInput({ ...input, name: input.name ?? "" });
    const project = readProject({
      color: 1,
      rate: 0,
      billable: true,
      budgetHours: 0,
      status: "active",
      autoInvoiceDay: 1,
      localPath: "",
      headings: [],
      ...fields,
      completedAt: fields.completedAt ?? (fields.status === "done" ? now : null),
      id: newId(),
      created: now,
      updated: now,
      owner: "",
    });
    return this.core.change(() => this.core.expandProject(this.core.create("projects", project)));
  }

  update(id: string, changes: ProjectInput): ExpandedProject {
    const old = this.core.projects.get(id) ?? fail(PROJECT_NOT_FOUND);
    const fields: ProjectInput = this.checkInput(changes);
    const now = this.core.now();
    if (fields.status !== undefined && fields.status !== old.status) {
      if (fields.status === "done") fields.completedAt ??= now;
      else if (old.status === "done") {
        if (fields.completedAt === undefined) fields.completedAt = null;
        fields.canceled ??= false;
      }
    }
    const next = readProject({ ...old, ...fields, id, created: old.created, owner: old.owner, updated: now });
    return this.core.change(() => this.core.expandProject(this.core.update("projects", old, next)));
  }

  /** Deletes the project and its tasks, whose pending operations the deletes replace. */
  remove(id: string): void {
    if (!this.core.projects.has(id)) fail(PROJECT_NOT_FOUND);
    this.core.change(() => {
      this.core.remove("projects", id);
      for (const task of this.core.tasks.all()) if (task.project === id) this.core.remove("tasks", task.id);
    });
  }

  complete(id: string, options: CompleteOptions = {}): ExpandedProject {
    return this.finish(id, false, options);
  }

  cancel(id: string, options: CompleteOptions = {}): ExpandedProject {
    return this.finish(id, true, options);
  }

  restore(id: string): ExpandedProject {
    return this.update(id, { status: "active", canceled: false, completedAt: null });
  }

  addHeading(projectId: string, input: { title: string; position?: number }): Heading {
    const project = this.core.projects.get(projectId) ?? fail(PROJECT_NOT_FOUND);
    const title = checkName(input.title, "heading");
    const open = project.headings.filter((h) => !h.archived);
    const position = input.position ?? Math.max(0, ...open.map((h) => h.position)) + 1;
    const heading: Heading = { id: newId(), title, position, archived: false };
    this.update(projectId, { headings: [...project.headings, heading] });
    return heading;
  }

  renameHeading(projectId: string, headingId: string, title: string): Heading {
    const checked = checkName(title, "heading");
    return this.rewriteHeading(projectId, headingId, (h) => ({ ...h, title: checked }));
  }

  /** Moves a heading to a 1-based position among the project's headings and renumbers them all. */
  moveHeading(projectId: string, headingId: string, position: number): Heading {
    const project = this.core.projects.get(projectId) ?? fail(PROJECT_NOT_FOUND);
    const ordered = [...project.headings].sort((a, b) => a.position - b.position);
    const moving = ordered.find((h) => h.id === headingId) ?? fail(HEADING_NOT_FOUND);
    const rest = ordered.filter((h) => h !== moving);
    const at = Math.min(Math.max(Math.round(position) - 1, 0), rest.length);
    rest.splice(at, 0, moving);
    const headings = rest.map((h, i) => ({ ...h, position: i + 1 }));
    this.update(projectId, { headings });
    return headings[at]!;
  }

  /** Archives a heading after completing its open tasks. */
  archiveHeading(projectId: string, headingId: string): Heading {
    const project = this.core.projects.get(projectId) ?? fail(PROJECT_NOT_FOUND);
    if (!project.headings.some((h) => h.id === headingId)) fail(HEADING_NOT_FOUND);
    return this.core.change(() => {
      completeTasks(this.core, (t) => t.project === projectId && t.heading === headingId, false);
      return this.rewriteHeading(projectId, headingId, (h) => ({ ...h, archived: true }));
    });
  }

  private rewriteHeading(projectId: string, headingId: string, change: (h: Heading) => Heading): Heading {
    const project = this.core.projects.get(projectId) ?? fail(PROJECT_NOT_FOUND);
    const old = project.headings.find((h) => h.id === headingId) ?? fail(HEADING_NOT_FOUND);
    const next = change(old);
    this.update(projectId, { headings: project.headings.map((h) => (h === old ? next : h)) });
    return next;
  }

  private finish(id: string, canceled: boolean, options: CompleteOptions): ExpandedProject {
    if (!this.core.projects.has(id)) fail(PROJECT_NOT_FOUND);
    return this.core.change(() => {
      const project = this.update(id, { status: "done", canceled, completedAt: this.core.now() });
      if (!options.keepTasks) completeTasks(this.core, (t) => t.project === id, canceled);
      return project;
    });
  }

  private checkInput(input: ProjectInput): ProjectInput {
    const fields: ProjectInput = { ...input };
    if (fields.name !== undefined) fields.name = checkName(fields.name, "project");
    if (fields.client) {
      if (!this.core.clients.has(fields.client)) fail(CLIENT_NOT_FOUND);
    }
    if (fields.when !== undefined) fields.when = checkWhen(fields.when);
    if (fields.dueDate !== undefined) fields.dueDate = checkDueDate(fields.dueDate);
    if (fields.tags !== undefined) fields.tags = cleanTags(fields.tags);
    return fields;
  }
}
