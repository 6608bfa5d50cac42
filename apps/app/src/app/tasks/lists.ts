// The six task lists as the screens name and open them.
import type { ListKey } from "@wrenfield/domain";

export interface ListInfo {
  key: ListKey;
  title: string;
  path: string;
  /** What the empty list says. */
  empty: string;
}

export const LISTS: readonly ListInfo[] = [
  { key: "inbox", title: "Inbox", path: "/app/tasks/inbox", empty: "Your Inbox is empty. New to-dos without a project or a day land here." },
  { key: "today", title: "Today", path: "/app/tasks/today", empty: "Nothing planned for today." },
  { key: "upcoming", title: "Upcoming", path: "/app/tasks/upcoming", empty: "" },
  { key: "anytime", title: "Anytime", path: "/app/tasks/anytime", empty: "No open to-dos in your projects." },
  { key: "someday", title: "Someday", path: "/app/tasks/someday", empty: "Nothing put aside for someday." },
  { key: "logbook", title: "Logbook", path: "/app/tasks/logbook", empty: "Completed and canceled to-dos are kept here." },
];

export function listInfo(key: string | undefined): ListInfo | undefined {
  return LISTS.find((list) => list.key === key);
}
