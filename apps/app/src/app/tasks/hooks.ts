// The task screens' bindings to the store, the clock and the reminders.
import { localDay, type LocalStore } from "@wrenfield/domain";
import { useEffect, useMemo, useState, useSyncExternalStore } from "react";
import { useServices, useStore, useStoreVersion } from "../hooks.ts";
import { onReminderDue } from "./reminders.ts";

/** The store, re-rendering on changes of tasks, projects and clients. */
export function useTaskStore(): LocalStore {
  return useStore(["tasks", "projects", "clients"]);
}

/** Today's local day, moving on at midnight. */
export function useToday(): string {
  const [today, setToday] = useState(() => localDay(Date.now()));
  useEffect(() => {
    const now = new Date();
    const midnight = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1).getTime();
    const timer = setTimeout(() => setToday(localDay(Date.now())), midnight - now.getTime() + 50);
    return () => clearTimeout(timer);
  }, [today]);
  return today;
}

/** Seconds recorded per task and per project, worked out again only when time entries change. */
export function useRecorded(): { tasks: Map<string, number>; projects: Map<string, number> } {
  const { store } = useServices();
  const version = useStoreVersion(["time_entries"]);
  return useMemo(() => store.tasks.recorded(), [store, version]);
}

/** The running entry's task, or "" (the play buttons show which task is being timed). */
export function useRunningTask(): string {
  return useStore(["time_entries"]).timeEntries.running()?.task ?? "";
}

/** A number that moves whenever a reminder comes due, so that its task is marked. */
export function useReminderTicks(): number {
  const [source] = useState(() => {
    let ticks = 0;
    return { subscribe: (listener: () => void) => onReminderDue(() => (ticks++, listener())), get: () => ticks };
  });
  return useSyncExternalStore(source.subscribe, source.get);
}
