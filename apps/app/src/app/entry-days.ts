// The entries indexed by local day in the page's time zone, shared by the calendar and Insights:
// built once per change of the entries, not once per view or per screen.
import { indexEntries, TimeZone, type EntryDays, type LocalStore } from "@wrenfield/domain";
import { useServices, useStoreVersion, useTick } from "./hooks.ts";

const built = new WeakMap<LocalStore, { version: number; days: EntryDays }>();

/** The entries by local day; the component re-renders when they change. */
export function useEntryDays(): EntryDays {
  const { store } = useServices();
  const version = useStoreVersion(["time_entries"]);
  let cached = built.get(store);
  if (!cached || cached.version !== version) {
    cached = { version, days: indexEntries(store.timeEntries.byStart(), TimeZone.page()) };
    built.set(store, cached);
  }
  return cached.days;
}

/** The current time to the minute: blocks, totals and the now line need no more. */
export function useMinute(): number {
  return useTick((now) => now - (now % 60_000));
}
