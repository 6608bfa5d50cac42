import { NavLink, Outlet } from "react-router-dom";
import { useAuth, useReady, useServices } from "./hooks.ts";
import { TaskHost } from "./tasks/TaskHost.tsx";

export function Layout() {
  const { store } = useServices();
  const auth = useAuth();
  const ready = useReady(store.ready);
  return (
    <div className="frame">
      <nav className="sidebar" aria-label="Main">
        <div className="brand">Wrenfield</div>
        <NavLink to="/app" end>
          Session
        </NavLink>
        <NavLink to="/app/tasks/inbox">Inbox</NavLink>
        <NavLink to="/app/tasks/today">Today</NavLink>
        <NavLink to="/app/tasks/upcoming">Upcoming</NavLink>
        <NavLink to="/app/tasks/anytime">Anytime</NavLink>
        <NavLink to="/app/tasks/someday">Someday</NavLink>
        <NavLink to="/app/tasks/logbook">Logbook</NavLink>
        <NavLink to="/app/projects">Projects</NavLink>
        <NavLink to="/app/clients">Clients</NavLink>
        <NavLink to="/app/settings">Settings</NavLink>
        <div className="sidebar-foot">
          {auth ? <span className="muted">{auth.email}</span> : <NavLink to="/login">Sign in</NavLink>}
        </div>
      </nav>
      <main className="content">{ready ? <TaskHost><Outlet /></TaskHost> : <p className="muted">Loading…</p>}</main>
    </div>
  );
}
