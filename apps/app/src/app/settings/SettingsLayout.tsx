import { NavLink, Outlet } from "react-router-dom";
import { settingsTabs } from "../../desktop/bridge.ts";

export function SettingsLayout() {
  return (
    <div className="page">
      <h1>Settings</h1>
      <nav className="tabs" aria-label="Settings">
        {settingsTabs().map((tab) => (
          <NavLink key={tab.path} to={`/app/settings/${tab.path}`}>
            {tab.label}
          </NavLink>
        ))}
      </nav>
      <Outlet />
    </div>
  );
}
