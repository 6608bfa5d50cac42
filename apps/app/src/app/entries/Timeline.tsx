// Entries by local day, newest first, each day with its total; more days load as the list
// scrolls into view, so a store of any size opens at once.
import {
  dayHeading,
  dayTotal,
  formatDurationShort,
  groupByDay,
  localDay,
  startOfLocalDay,
  timelinePage,
  type ExpandedTimeEntry,
  type LocalStore,
  type TimelineDay,
} from "@wrenfield/domain";
import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useServices, useStoreVersion, useTick } from "../hooks.ts";
import { EntryEditor } from "../shared/EntryEditor.tsx";
import { useEntryActions, type EntryActions } from "../shared/entry-actions.ts";
import { TimelineRow } from "./TimelineRow.tsx";
import "./entries.css";

/** Entries per page, before the last day is completed. */
const PAGE = 60;

export interface TimelineProps {
  /** Only entries whose description, project, client or task contains this text. */
  search?: string;
  /** Shown when there are no entries at all (or none that match). */
  emptyText?: string;
}

function matcher(store: LocalStore, search: string): ((entry: ExpandedTimeEntry) => boolean) | null {
  const wanted = search.trim().toLocaleLowerCase();
  if (wanted === "") return null;
  const has = (text: string | undefined) => text !== undefined && text.toLocaleLowerCase().includes(wanted);
  return (entry) =>
    has(entry.description) ||
    has(entry.expand?.project?.name) ||
    has(entry.expand?.project?.expand?.client?.name) ||
    (entry.task !== "" && has(store.tasks.get(entry.task)?.title));
}

const DayTotal = memo(function DayTotal({ entries }: { entries: ExpandedTimeEntry[] }) {
  const live = entries.some((entry) => entry.end === null);
  const total = useTick((now) => formatDurationShort(dayTotal(entries, live ? now : 0)));
  return <span className="day-total">{total}</span>;
});

const Day = memo(function Day({ day, today, actions, onEdit, store }: { day: TimelineDay; today: string; actions: EntryActions; onEdit(entry: ExpandedTimeEntry): void; store: LocalStore }) {
  const heading = dayHeading(day.day, today);
  return (
    <li className="timeline-day">
      <h3 className="day-head">
        <span className="day-name">{heading}</span>
        <DayTotal entries={day.entries} />
      </h3>
      <ul className="timeline-rows" aria-label={heading}>
        {day.entries.map((entry) => (
          <TimelineRow key={entry.id} entry={entry} task={entry.task ? store.tasks.get(entry.task) : null} actions={actions} onEdit={onEdit} />
        ))}
      </ul>
    </li>
  );
});

export function Timeline({ search = "", emptyText = "No entries yet. Start a session, or add one by hand." }: TimelineProps) {
  const { store } = useServices();
  const version = useStoreVersion(["time_entries", "projects", "tasks", "clients"]);
  const actions = useEntryActions();
  const [editing, setEditing] = useState<ExpandedTimeEntry | null>(null);
  // The start of the oldest day loaded, and whether days before it exist; none before the first page.
  const [loaded, setLoaded] = useState<{ until: number; more: boolean; search: string } | null>(null);
  const match = useMemo(() => matcher(store, search), [store, search, version]);

  const loadMore = useCallback(() => {
    setLoaded((old) => {
      const fresh = old === null || old.search !== search;
      let until: number | null = fresh ? null : old.until;
      if (!fresh && !old.more) return old;
      let found = 0;
      // With a search, keep reading pages until enough entries match or the store ends.
      for (;;) {
        const page = timelinePage(store.timeEntries, until, PAGE);
        found += match ? page.entries.filter(match).length : page.entries.length;
        if (page.entries.length === 0) return { until: until ?? Date.now(), more: false, search };
        until = page.next ?? page.entries[page.entries.length - 1]!.start.getTime();
        if (page.next === null) return { until: startOfLocalDay(until).getTime(), more: false, search };
        if (found >= PAGE) return { until, more: true, search };
      }
    });
  }, [store, match, search]);

  useEffect(() => {
    if (loaded === null || loaded.search !== search) loadMore();
  }, [loaded, search, loadMore]);

  const days = useMemo(() => {
    if (!loaded || loaded.search !== search) return [];
    const entries = store.timeEntries.list({ from: new Date(loaded.until), order: "newest" });
    return groupByDay(match ? entries.filter(match) : entries);
  }, [store, loaded, search, match, version]);

  const today = useTick((now) => localDay(now));
  const sentinel = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const element = sentinel.current;
    if (!element || !loaded?.more) return;
    const observer = new IntersectionObserver((seen) => seen.some((item) => item.isIntersecting) && loadMore(), { rootMargin: "600px" });
    observer.observe(element);
    return () => observer.disconnect();
  }, [loaded, loadMore]);

  return (
    <div className="timeline">
      {loaded && days.length === 0 && !loaded.more && <p className="muted empty">{search.trim() ? "No entries match." : emptyText}</p>}
      <ol className="timeline-days">
        {days.map((day) => (
          <Day key={day.day} day={day} today={today} actions={actions} onEdit={setEditing} store={store} />
        ))}
      </ol>
      {loaded?.more && (
        <div ref={sentinel} className="timeline-more">
          <button type="button" className="quiet" onClick={loadMore}>
            Show earlier days
          </button>
        </div>
      )}
      {editing && <EntryEditor entry={store.timeEntries.get(editing.id) ?? editing} onClose={() => setEditing(null)} />}
    </div>
  );
}
