// A project in its colour, and a task after "›": one line that ends with an ellipsis when it
// doesn't fit, the whole text then in its tooltip.
import type { Project, Task } from "@wrenfield/domain";
import { swatch } from "../../popover/texts.ts";
import { tooltipWhenCut } from "./cut-tooltip.ts";
import "./shared.css";

export interface ProjectLabelProps {
  project: Pick<Project, "name" | "color"> | null;
  task?: Pick<Task, "title"> | null;
  /** Shown (dimmed) without a project and a task; "No project" by default. */
  empty?: string;
  className?: string;
}

/** The project's swatch colour, or none for a colour outside 1 to 8. */
export function projectColor(project: Pick<Project, "color"> | null | undefined): string | undefined {
  return project ? (swatch(project.color) ?? undefined) : undefined;
}

/** "Project › Task", "Project", "Task" or the empty text: what the label says, for tooltips and labels. */
export function targetText(project: Pick<Project, "name"> | null, task: Pick<Task, "title"> | null | undefined, empty = "No project"): string {
  if (project && task) return `${project.name} › ${task.title}`;
  return project?.name ?? task?.title ?? empty;
}

export function ProjectLabel({ project, task = null, empty = "No project", className }: ProjectLabelProps) {
  const color = projectColor(project);
  return (
    <span className={`project-label ${className ?? ""}`} {...tooltipWhenCut(targetText(project, task, empty))}>
      {project ? (
        <>
          <span className="dot" style={{ background: color ?? "var(--muted)" }} aria-hidden="true" />
          <span className="project-name" style={{ color }}>
            {project.name}
          </span>
        </>
      ) : (
        !task && <span className="project-name muted">{empty}</span>
      )}
      {task && (
        <>
          {project && (
            <span className="label-sep" aria-hidden="true">
              ›
            </span>
          )}
          <span className="task-title">{task.title}</span>
        </>
      )}
    </span>
  );
}
