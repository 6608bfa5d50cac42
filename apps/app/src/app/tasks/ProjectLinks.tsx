import type { ExpandedProject, LocalStore } from "@wrenfield/domain";
import { useMemo } from "react";
import { NavLink } from "react-router-dom";
import { useStore, useStoreVersion } from "../hooks.ts";
import { projectColor } from "../shared/ProjectLabel.tsx";
import { TaskDropItem } from "./TaskDropItem.tsx";

/** Projects shown in the sidebar at most; the Projects screen has them all. */
const SHOWN = 10;

/** The projects still in play that have open to-dos, by name, with their open counts. */
export function projectsWithOpenTasks(store: LocalStore): { project: ExpandedProject; open: number }[] {
  const counts = store.tasks.counts();
  return store.projects
    .list({ selectableOnly: true })
    .filter((project) => (counts[project.id]?.open ?? 0) > 0)
    .map((project) => ({ project, open: counts[project.id]!.open }));
}

/**
 * The sidebar's projects with open to-dos, by name: each leads to its page and takes a dragged
 * to-do into the project.
 */
export function ProjectLinks() {
  const store = useStore(["tasks", "projects"]);
  const version = useStoreVersion(["tasks", "projects"]);
  const busy = useMemo(() => projectsWithOpenTasks(store), [store, version]);
  if (busy.length === 0) return null;
  return (
    <ul className="nav-sublist" aria-label="Projects with open to-dos">
      {busy.slice(0, SHOWN).map(({ project, open }) => (
        <TaskDropItem key={project.id} target={{ kind: "project", project: project.id }}>
          <NavLink to={`/app/projects/${project.id}`} className="nav-link nav-sub" title={project.name}>
            <span className="dot" style={{ background: projectColor(project) }} aria-hidden="true" />
            <span className="nav-label">{project.name}</span>
            <span className="nav-count">{open}</span>
          </NavLink>
        </TaskDropItem>
      ))}
      {busy.length > SHOWN && (
        <li>
          <NavLink to="/app/projects" end className="nav-link nav-sub nav-more">
            <span className="nav-label">{busy.length - SHOWN} more</span>
          </NavLink>
        </li>
      )}
    </ul>
  );
}
