// The entries indexed by local day in the page's time zone, shared by the calendar and Insights:
// built once per change of the entries, not once per view or per screen.
import { indexEntries, TimeZone, type EntryDays, type LocalStore } from "@wrenfield/domain";
import { useEffect, useState } from "react";
import { useServices } from "./hooks.ts";

interface Cached {
  version: number;
  built: number;
  days: EntryDays | null;
}

const caches = new WeakMap<LocalStore, Cached>();

function cacheOf(store: LocalStore): Cached {
  let cached = caches.get(store);
  if (!cached) {
    const fresh: Cached = { version: 0, built: -1, days: null };
    store.subscribe(({ collection }) => {
      if (collection === "time_entries" || collection === "all") fresh.version++;
    });
    caches.set(store, fresh);
    cached = fresh;
  }
  return cached;
}

function current(store: LocalStore): EntryDays {
  const cached = cacheOf(store);
  if (!cached.days || cached.built !== cached.version) {
    cached.days = indexEntries(store.timeEntries.byStart(), TimeZone.page());
    cached.built = cached.version;
  }
  return cached.days;
}

/** The entries by local day; the component re-renders when they change. */
export function useEntryDays(): EntryDays {
  const { store } = useServices();
  const cached = cacheOf(store);
  const [, setSeen] = useState(cached.version);
  useEffect(
    () =>
      store.subscribe(({ collection }) => {
        if (collection === "time_entries" || collection === "all") setSeen(cached.version);
      }),
    [store, cached],
  );
  return current(store);
}
