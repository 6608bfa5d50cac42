// Entries by local day, newest first, each day with its total; more days load as the list
// scrolls into view, so a store of any size opens at once.
import {
  dayHeading,
  dayTotal,
  formatDurationShort,
  groupByDay,
  localDay,
  timelineEntries,
  type ExpandedTimeEntry,
  type LocalStore,
  type TimelineDay,
} from "@wrenfield/domain";
import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useServices, useStoreVersion, useTick } from "../hooks.ts";
import { EntryEditor } from "../shared/EntryEditor.tsx";
import { usesHour12 } from "../shared/format.ts";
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

const LiveDayTotal = memo(function LiveDayTotal({ entries }: { entries: ExpandedTimeEntry[] }) {
  const total = useTick((now) => formatDurationShort(dayTotal(entries, now)));
  return <span className="day-total">{total}</span>;
});

/** A day's total moves only while one of its entries runs. */
function DayTotal({ entries }: { entries: ExpandedTimeEntry[] }) {
  if (entries.some((entry) => entry.end === null)) return <LiveDayTotal entries={entries} />;
  return <span className="day-total">{formatDurationShort(dayTotal(entries, 0))}</span>;
}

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
  // How many entries to show at least; scrolling down asks for more.
  const [wanted, setWanted] = useState(PAGE);
  useEffect(() => setWanted(PAGE), [search]);
  const match = useMemo(() => matcher(store, search), [store, search, version]);
  const loaded = useMemo(() => timelineEntries(store.timeEntries, wanted, match ?? undefined), [store, wanted, match, version]);
  const days = useMemo(() => groupByDay(loaded.entries), [loaded]);
  const loadMore = useCallback(() => setWanted((old) => old + PAGE), []);
  const today = useTick((now) => localDay(now));
  const sentinel = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const element = sentinel.current;
    if (!element || !loaded.more) return;
    const observer = new IntersectionObserver((seen) => seen.some((item) => item.isIntersecting) && loadMore(), { rootMargin: "600px" });
    observer.observe(element);
    return () => observer.disconnect();
  }, [loaded, loadMore]);

  return (
    <div className={`timeline${usesHour12 ? " hour12" : ""}`}>
      {days.length === 0 && !loaded.more && <p className="muted empty">{search.trim() ? "No entries match." : emptyText}</p>}
      <ol className="timeline-days">
        {days.map((day) => (
          <Day key={day.day} day={day} today={today} actions={actions} onEdit={setEditing} store={store} />
        ))}
      </ol>
      {loaded.more && (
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
