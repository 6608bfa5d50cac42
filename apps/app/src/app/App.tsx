import { BrowserRouter, Navigate, Route, Routes } from "react-router-dom";
import { Layout } from "./Layout.tsx";
import { AuthPage } from "./pages/AuthPage.tsx";
import { ClientsPage } from "./pages/ClientsPage.tsx";
import { ProjectsPage } from "./pages/ProjectsPage.tsx";
import { StartPage } from "./pages/StartPage.tsx";
import { ListPage } from "./tasks/ListPage.tsx";
import { ProjectPage } from "./tasks/ProjectPage.tsx";
import { AccountSettings } from "./settings/AccountSettings.tsx";
import { AddOnsSettings } from "./settings/AddOnsSettings.tsx";
import { DesktopSettingsPage } from "./settings/DesktopSettingsPage.tsx";
import { ProfileSettings } from "./settings/ProfileSettings.tsx";
import { SettingsLayout } from "./settings/SettingsLayout.tsx";

// BrowserRouter follows popstate, so a route the shell puts in place with pushState shows at once.
export function App() {
  return (
    <BrowserRouter>
      <Routes>
        <Route path="/login" element={<AuthPage kind="login" />} />
        <Route path="/signup" element={<AuthPage kind="signup" />} />
        <Route path="/app" element={<Layout />}>
          <Route index element={<StartPage />} />
          <Route path="focus" element={<StartPage />} />
          <Route path="projects" element={<ProjectsPage />} />
          <Route path="projects/:id" element={<ProjectPage />} />
          <Route path="tasks" element={<Navigate to="today" replace />} />
          <Route path="tasks/:list" element={<ListPage />} />
          <Route path="clients" element={<ClientsPage />} />
          <Route path="settings" element={<SettingsLayout />}>
            <Route index element={<Navigate to="profile" replace />} />
            <Route path="profile" element={<ProfileSettings />} />
            <Route path="account" element={<AccountSettings />} />
            <Route path="add-ons" element={<AddOnsSettings />} />
            <Route path="desktop" element={<DesktopSettingsPage />} />
          </Route>
        </Route>
        <Route path="*" element={<Navigate to="/app" replace />} />
      </Routes>
    </BrowserRouter>
  );
}
