import { formatDurationShort, isClosed, type ExpandedProject, type Heading, type LocalStore, type TaskGroup } from "@wrenfield/domain";
import { useState, type FormEvent } from "react";
import { Link, useParams } from "react-router-dom";
import { usePageTitle } from "../shared/page-title.ts";
import { projectColor } from "../shared/ProjectLabel.tsx";
import { attempt } from "./actions.ts";
import { useConfirm } from "./confirm.tsx";
import { useRecorded, useTaskStore, useToday } from "./hooks.ts";
import { useQuickEntry } from "./quick-entry-context.ts";
import { TaskList, type ListSection } from "./TaskList.tsx";
import "./tasks.css";

function HeadingActions({ store, project, heading, index, count }: { store: LocalStore; project: ExpandedProject; heading: Heading; index: number; count: number }) {
  const openQuickEntry = useQuickEntry();
  const confirm = useConfirm();
  const [renaming, setRenaming] = useState(false);
  const [title, setTitle] = useState(heading.title);
  const rename = (event: FormEvent) => {
    event.preventDefault();
    attempt(() => {
      store.projects.renameHeading(project.id, heading.id, title);
      setRenaming(false);
    });
  };
  if (renaming) {
    return (
      <form className="heading-rename" onSubmit={rename}>
        <input aria-label="Heading title" value={title} autoFocus onChange={(e) => setTitle(e.target.value)} onKeyDown={(e) => e.key === "Escape" && setRenaming(false)} />
        <button type="submit">Rename</button>
        <button type="button" onClick={() => setRenaming(false)}>
          Cancel
        </button>
      </form>
    );
  }
  const archive = async () => {
    const open = store.tasks.list({ project: project.id }).filter((t) => t.heading === heading.id && !isClosed(t)).length;
    const ok =
      open === 0 ||
      (await confirm({
        title: `Archive “${heading.title}”?`,
        message: `Its ${open === 1 ? "open to-do is" : `${open} open to-dos are`} marked done.`,
        confirm: "Archive",
      }));
    if (ok) attempt(() => store.projects.archiveHeading(project.id, heading.id));
  };
  return (
    <div className="section-actions">
      <button type="button" className="icon-button" aria-label={`New to-do under “${heading.title}”`} onClick={() => openQuickEntry({ project: project.id, heading: heading.id })}>
        +
      </button>
      <button type="button" className="icon-button" aria-label={`Move “${heading.title}” up`} disabled={index === 0} onClick={() => attempt(() => store.projects.moveHeading(project.id, heading.id, index))}>
        ↑
      </button>
      <button type="button" className="icon-button" aria-label={`Move “${heading.title}” down`} disabled={index === count - 1} onClick={() => attempt(() => store.projects.moveHeading(project.id, heading.id, index + 2))}>
        ↓
      </button>
      <button type="button" className="text-button" onClick={() => setRenaming(true)}>
        Rename
      </button>
      <button type="button" className="text-button" onClick={archive}>
        Archive
      </button>
    </div>
  );
}

function AddHeading({ store, project }: { store: LocalStore; project: ExpandedProject }) {
  const [title, setTitle] = useState<string | null>(null);
  const [error, setError] = useState("");
  if (title === null) {
    return (
      <button type="button" onClick={() => setTitle("")}>
        Add heading
      </button>
    );
  }
  const add = (event: FormEvent) => {
    event.preventDefault();
    try {
      store.projects.addHeading(project.id, { title });
      setTitle(null);
      setError("");
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
    }
  };
  return (
    <form className="heading-rename" onSubmit={add}>
      <input aria-label="New heading" placeholder="Heading" value={title} autoFocus onChange={(e) => setTitle(e.target.value)} onKeyDown={(e) => e.key === "Escape" && setTitle(null)} />
      <button type="submit">Add</button>
      {error && (
        <span className="error" role="alert">
          {error}
        </span>
      )}
    </form>
  );
}

/** A project's own page: its to-dos under its headings, progress, time so far, and the project's own actions. */
export function ProjectPage() {
  const { id = "" } = useParams();
  const store = useTaskStore();
  const today = useToday();
  const recorded = useRecorded();
  const openQuickEntry = useQuickEntry();
  const confirm = useConfirm();
  const project = store.projects.get(id);
  usePageTitle(project?.name ?? "Project not found");
  if (!project) {
    return (
      <div className="page tasks-page">
        <h1>Project not found</h1>
        <p className="muted">
          It may have been deleted. <Link to="/app/projects">All projects</Link>
        </p>
      </div>
    );
  }

  const groups: TaskGroup[] = store.tasks.projectGroups(project.id);
  const openHeadings = groups.slice(1).map((g) => g.heading!);
  // Every task of the project is in one of its groups, so the groups give its counts.
  const all = groups.flatMap((group) => group.tasks);
  const done = all.filter(isClosed).length;
  const counts = { open: all.length - done, done };
  const total = all.length;
  const finished = project.status === "done";
  const sections: ListSection[] = groups.map((group, index) => ({
    key: group.heading?.id ?? "first",
    label: group.heading?.title,
    target: { kind: "heading", project: project.id, heading: group.heading?.id ?? "" },
    ordering: { kind: "project", project: project.id },
    tasks: group.tasks,
    empty: group.heading ? "No to-dos under this heading." : undefined,
    actions: group.heading ? <HeadingActions store={store} project={project} heading={group.heading} index={index - 1} count={openHeadings.length} /> : undefined,
  }));

  const clearDone = async () => {
    const ok = await confirm({
      title: "Clear done to-dos?",
      message: `${counts.done === 1 ? "The done or canceled to-do" : `The ${counts.done} done or canceled to-dos`} of “${project.name}” will be deleted for good.`,
      confirm: "Clear",
      danger: true,
    });
    if (ok) attempt(() => store.tasks.clearDone(project.id));
  };
  const finish = async (cancel: boolean) => {
    const ok =
      counts.open === 0 ||
      (await confirm({
        title: cancel ? `Cancel “${project.name}”?` : `Complete “${project.name}”?`,
        message: `Its ${counts.open === 1 ? "open to-do is" : `${counts.open} open to-dos are`} ${cancel ? "canceled" : "marked done"} too.`,
        confirm: cancel ? "Cancel project" : "Complete project",
      }));
    if (ok) attempt(() => (cancel ? store.projects.cancel(project.id) : store.projects.complete(project.id)));
  };

  return (
    <div className="page tasks-page project-page">
      <div className="page-head">
        <h1 className="project-title">
          <span className="dot" style={{ background: projectColor(project) }} aria-hidden="true" />
          <span className="project-page-name" title={project.name}>
            {project.name}
          </span>
          {finished && <span className="badge">{project.canceled ? "Canceled" : "Completed"}</span>}
        </h1>
        {!finished && (
          <button type="button" className="primary" onClick={() => openQuickEntry({ project: project.id })}>
            New to-do
          </button>
        )}
      </div>
      <div className="project-facts">
        {project.expand?.client && <span>{project.expand.client.name}</span>}
        <span className="progress" aria-label={`${counts.done} of ${total} to-dos done`}>
          <span className="progress-bar">
            <span style={{ width: `${total === 0 ? 0 : Math.round((done / total) * 100)}%` }} />
          </span>
          {counts.done} of {total} done
        </span>
        <span>Time so far: {formatDurationShort(recorded.projects.get(project.id) ?? 0)}</span>
      </div>
      <div className="row-actions project-actions">
        <AddHeading store={store} project={project} />
        {counts.done > 0 && (
          <button type="button" onClick={clearDone}>
            Clear done
          </button>
        )}
        <span className="spacer" />
        {finished ? (
          <button type="button" onClick={() => attempt(() => store.projects.restore(project.id))}>
            Restore project
          </button>
        ) : (
          <>
            <button type="button" onClick={() => finish(true)}>
              Cancel project
            </button>
            <button type="button" onClick={() => finish(false)}>
              Complete project
            </button>
          </>
        )}
      </div>
      {total === 0 && openHeadings.length === 0 && <p className="muted empty-list">No to-dos yet. Add one with New to-do.</p>}
      <TaskList store={store} sections={sections} today={today} showWhen={true} ownerOf={() => ""} />
    </div>
  );
}
