// The six task lists as the task screens show them: the sidebar's names and paths, and what each
// says when it is empty.
import type { ListKey } from "@wrenfield/domain";
import { TASK_LISTS, type TaskListLink } from "../shared/screens.ts";

const EMPTY: Record<ListKey, string> = {
  inbox: "Your Inbox is empty. New to-dos without a project or a day land here.",
  today: "Nothing planned for today.",
  upcoming: "",
  anytime: "No open to-dos in your projects.",
  someday: "Nothing put aside for someday.",
  logbook: "Completed and canceled to-dos are kept here.",
};

export interface ListInfo extends TaskListLink {
  empty: string;
}

export function listInfo(key: string | undefined): ListInfo | undefined {
  const link = TASK_LISTS.find((list) => list.key === key);
  return link && { ...link, empty: EMPTY[link.key] };
}
