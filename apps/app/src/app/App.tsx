import { BrowserRouter, Navigate, Route, Routes } from "react-router-dom";
import { CalendarPage } from "./calendar/CalendarPage.tsx";
import { EntriesScreen } from "./entries/EntriesScreen.tsx";
import { InsightsPage } from "./insights/InsightsPage.tsx";
import { AuthPage } from "./pages/AuthPage.tsx";
import { ClientsPage } from "./pages/ClientsPage.tsx";
import { ProjectsPage } from "./pages/ProjectsPage.tsx";
import { SessionScreen } from "./session/SessionScreen.tsx";
import { ListPage } from "./tasks/ListPage.tsx";
import { ProjectPage } from "./tasks/ProjectPage.tsx";
import { AccountSettings } from "./settings/AccountSettings.tsx";
import { AddOnsSettings } from "./settings/AddOnsSettings.tsx";
import { DesktopSettingsPage } from "./settings/DesktopSettingsPage.tsx";
import { ProfileSettings } from "./settings/ProfileSettings.tsx";
import { SettingsLayout } from "./settings/SettingsLayout.tsx";
import { Frame } from "./shared/Frame.tsx";
import { StartRoute } from "./shared/StartRoute.tsx";

// BrowserRouter follows popstate, so a route the shell puts in place with pushState shows at once.
export function App() {
  return (
    <BrowserRouter>
      <Routes>
        <Route path="/login" element={<AuthPage kind="login" />} />
        <Route path="/signup" element={<AuthPage kind="signup" />} />
        <Route path="/app" element={<Frame />}>
          <Route
            index
            element={
              <StartRoute>
                <SessionScreen />
              </StartRoute>
            }
          />
          <Route path="focus" element={<SessionScreen />} />
          <Route path="entries" element={<EntriesScreen />} />
          <Route path="tasks">
            <Route index element={<Navigate to="today" replace />} />
            <Route path=":list" element={<ListPage />} />
          </Route>
          <Route path="calendar" element={<CalendarPage />} />
          <Route path="insights" element={<InsightsPage />} />
          <Route path="projects" element={<ProjectsPage />} />
          <Route path="projects/:id" element={<ProjectPage />} />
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
