// The screens of the window, in the sidebar's order: where each lives, what it is called (the
// page title and the sidebar) and the letter that goes there after G.
import type { LayoutMode, ListKey } from "@wrenfield/domain";

export interface Screen {
  path: string;
  label: string;
  /** The key pressed after G to go there. */
  goKey: string;
}

export const SESSION: Screen = { path: "/app/focus", label: "Session", goKey: "s" };
export const TASKS: Screen = { path: "/app/tasks", label: "Tasks", goKey: "t" };
export const CALENDAR: Screen = { path: "/app/calendar", label: "Calendar", goKey: "c" };
export const INSIGHTS: Screen = { path: "/app/insights", label: "Insights", goKey: "i" };
export const ENTRIES: Screen = { path: "/app/entries", label: "Entries", goKey: "e" };
export const PROJECTS: Screen = { path: "/app/projects", label: "Projects", goKey: "p" };
export const CLIENTS: Screen = { path: "/app/clients", label: "Clients", goKey: "l" };
export const SETTINGS: Screen = { path: "/app/settings", label: "Settings", goKey: "," };

export const SCREENS: readonly Screen[] = [SESSION, TASKS, CALENDAR, INSIGHTS, ENTRIES, PROJECTS, CLIENTS, SETTINGS];

export interface TaskListLink {
  key: ListKey;
  label: string;
  path: string;
}

/** The six task lists under Tasks in the sidebar. */
export const TASK_LISTS: readonly TaskListLink[] = (
  [
    ["inbox", "Inbox"],
    ["today", "Today"],
    ["upcoming", "Upcoming"],
    ["anytime", "Anytime"],
    ["someday", "Someday"],
    ["logbook", "Logbook"],
  ] as const
).map(([key, label]) => ({ key, label, path: `${TASKS.path}/${key}` }));

/** Where /app opens for the profile's layout choice; none keeps the session screen. */
export function startPath(mode: LayoutMode): string | null {
  switch (mode) {
    case "calendar":
      return CALENDAR.path;
    case "tasks":
      return `${TASKS.path}/today`;
    case "insights":
      return INSIGHTS.path;
    default:
      return null;
  }
}

/** The screen a path belongs to; "/app" itself is the session screen. */
export function screenOf(pathname: string): Screen | null {
  const path = pathname.replace(/\/+$/, "");
  if (path === "/app") return SESSION;
  return SCREENS.find((screen) => path === screen.path || path.startsWith(`${screen.path}/`)) ?? null;
}

export const APP_NAME = "Wrenfield";

export function pageTitle(title: string | null): string {
  return title ? `${title} · ${APP_NAME}` : APP_NAME;
}
