// What a row of entries offers besides editing: continue, duplicate, and delete with Undo.
import { duplicateEntry, restoreEntry, type TimeEntry } from "@wrenfield/domain";
import { useMemo } from "react";
import { useServices } from "../hooks.ts";
import { useToast } from "./Toast.tsx";

export interface EntryActions {
  /** Starts a new session on the entry's project, task and description. */
  continueEntry(entry: TimeEntry): void;
  /** Adds an ended copy of the entry; the toast offers Undo. */
  duplicate(entry: TimeEntry): void;
  /** Deletes the entry; the toast offers Undo, which puts it back under its own id. */
  remove(entry: TimeEntry): void;
}

const messageOf = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

export function useEntryActions(): EntryActions {
  const { store, focus } = useServices();
  const toast = useToast();
  return useMemo(() => {
    const attempt = (run: () => void) => {
      try {
        run();
      } catch (failure) {
        toast.show({ message: messageOf(failure) });
      }
    };
    return {
      continueEntry: (entry) =>
        attempt(() => {
          focus.start(null, { project: entry.project, task: entry.task, description: entry.description, billable: entry.billable });
        }),
      duplicate: (entry) =>
        attempt(() => {
          const copy = duplicateEntry(store.timeEntries, entry, Date.now());
          toast.show({ message: "Entry duplicated.", action: { label: "Undo", run: () => attempt(() => store.timeEntries.remove(copy.id)) } });
        }),
      remove: (entry) =>
        attempt(() => {
          store.timeEntries.remove(entry.id);
          toast.show({ message: "Entry deleted.", action: { label: "Undo", run: () => attempt(() => void restoreEntry(store.timeEntries, entry)) } });
        }),
    };
  }, [store, focus, toast]);
}
