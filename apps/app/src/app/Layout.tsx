import { NavLink, Outlet } from "react-router-dom";
import { useAuth, useNotice, useReady, useServices } from "./hooks.ts";

export function Layout() {
  const { store, notice } = useServices();
  const auth = useAuth();
  const ready = useReady(store.ready);
  const noticeText = useNotice();
  return (
    <div className="frame">
      <nav className="sidebar" aria-label="Main">
        <div className="brand">Wrenfield</div>
        <NavLink to="/app" end>
          Session
        </NavLink>
        <NavLink to="/app/projects">Projects</NavLink>
        <NavLink to="/app/clients">Clients</NavLink>
        <NavLink to="/app/settings">Settings</NavLink>
        <div className="sidebar-foot">
          {auth ? <span className="muted">{auth.email}</span> : <NavLink to="/login">Sign in</NavLink>}
        </div>
      </nav>
      <main className="content">
        {noticeText && (
          <div className="notice-banner" role="status">
            <span>{noticeText}</span>
            <button type="button" onClick={() => notice.set(null)}>
              Dismiss
            </button>
          </div>
        )}
        {ready ? <Outlet /> : <p className="muted">Loading…</p>}
      </main>
    </div>
  );
}
