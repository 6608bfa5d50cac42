// The frame's sidebar: every screen, the six task lists with their counts, the projects with open
// to-dos, and the account.
import { useMemo } from "react";
import { NavLink, useLocation } from "react-router-dom";
import { useAuth, useStore, useStoreVersion } from "../hooks.ts";
import { PROJECTS, SCREENS, SESSION, TASK_LISTS, TASKS, screenOf } from "./screens.ts";
import { useShortcutHelp } from "./shortcuts.tsx";
import { ProjectLinks } from "../tasks/ProjectLinks.tsx";
import { listTarget, TaskDropItem } from "../tasks/TaskDropItem.tsx";
import "./shared.css";

function TaskListLinks() {
  const store = useStore(["tasks", "projects"]);
  const version = useStoreVersion(["tasks", "projects"]);
  const counts = useMemo(() => store.tasks.listCounts(), [store, version]);
  return (
    <ul className="nav-sublist" aria-label="Task lists">
      {TASK_LISTS.map((list) => (
        <TaskDropItem key={list.key} target={listTarget(list.key)}>
          <NavLink to={list.path} className="nav-link nav-sub">
            <span className="nav-label">{list.label}</span>
            {list.key !== "logbook" && counts[list.key] > 0 && <span className="nav-count">{counts[list.key]}</span>}
          </NavLink>
        </TaskDropItem>
      ))}
    </ul>
  );
}

export function Sidebar() {
  const auth = useAuth();
  const { pathname } = useLocation();
  const current = screenOf(pathname);
  const showHelp = useShortcutHelp();
  return (
    <nav className="sidebar" aria-label="Main">
      <div className="brand">Wrenfield</div>
      <ul className="nav-list">
        {SCREENS.map((screen) => (
          <li key={screen.path}>
            <NavLink
              to={screen.path}
              // The session screen also shows at /app itself.
              className={() => `nav-link ${current === screen ? "active" : ""}`}
              aria-current={current === screen ? "page" : undefined}
              end={screen === SESSION}
            >
              <span className="nav-label">{screen.label}</span>
            </NavLink>
            {screen === TASKS && <TaskListLinks />}
            {screen === PROJECTS && <ProjectLinks />}
          </li>
        ))}
      </ul>
      <button type="button" className="quiet shortcut-hint" onClick={showHelp} title="Keyboard shortcuts (?)">
        Shortcuts <kbd>?</kbd>
      </button>
      <div className="sidebar-foot">
        {auth ? (
          <span className="muted account" title={auth.email}>
            {auth.email}
          </span>
        ) : (
          <NavLink to="/login">Sign in</NavLink>
        )}
      </div>
    </nav>
  );
}
