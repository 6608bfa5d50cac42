import {
  addDays,
  logbookSections,
  ownerSections,
  todaySections,
  upcomingSections,
  type ListKey,
  type LocalStore,
  type Task,
} from "@wrenfield/domain";
import { useEffect, useMemo, useState } from "react";
import { Navigate, useParams } from "react-router-dom";
import { useStoreVersion } from "../hooks.ts";
import { usePageTitle } from "../shared/page-title.ts";
import { useTaskStore, useToday } from "./hooks.ts";
import { listInfo } from "./lists.ts";
import { useQuickEntry, type QuickEntryDefaults } from "./quick-entry-context.ts";
import { TaskList, type ListSection } from "./TaskList.tsx";
import "./tasks.css";

/** The project or client a task belongs to, as its row shows it. */
function ownerName(store: LocalStore, task: Task): string {
  if (task.project) return store.projects.get(task.project)?.name ?? "";
  return task.client ? (store.clients.get(task.client)?.name ?? "") : "";
}

function sectionsOf(store: LocalStore, list: ListKey, tasks: Task[], today: string): ListSection[] {
  switch (list) {
    case "inbox":
      return [{ key: "inbox", ordering: { kind: "project", project: "" }, tasks }];
    case "today": {
      const { day, evening } = todaySections(tasks);
      return [
        { key: "day", ordering: { kind: "today" }, target: { kind: "evening", evening: false }, tasks: day },
        { key: "evening", label: "This Evening", ordering: { kind: "today" }, target: { kind: "evening", evening: true }, tasks: evening },
      ];
    }
    case "upcoming":
      return upcomingSections(tasks, today).map((section) => ({
        key: section.key,
        label: section.label,
        detail: section.detail,
        target: section.day ? { kind: "day", day: section.day } : undefined,
        tasks: section.tasks,
      }));
    case "anytime":
    case "someday":
      return ownerSections(tasks, { project: (id) => store.projects.get(id), client: (id) => store.clients.get(id) }).map((section) => ({
        key: section.key || "loose",
        label: section.label,
        detail: section.detail,
        target: section.project
          ? { kind: "project", project: section.project }
          : section.client
            ? { kind: "client", client: section.client }
            : undefined,
        ordering: { kind: "project", project: section.project ?? "" },
        tasks: section.tasks,
      }));
    case "logbook":
      return logbookSections(tasks, today).map((section) => ({ key: section.key || "undated", label: section.label, tasks: section.tasks }));
  }
}

function defaultsOf(list: ListKey, today: string): QuickEntryDefaults {
  if (list === "today") return { when: today };
  if (list === "upcoming") return { when: addDays(today, 1) };
  if (list === "someday") return { when: "someday" };
  return {};
}

/** One of the six lists: Inbox, Today, Upcoming, Anytime, Someday, Logbook. */
export function ListPage() {
  const { list } = useParams();
  const info = listInfo(list);
  const store = useTaskStore();
  const version = useStoreVersion(["tasks", "projects", "clients"]);
  const today = useToday();
  const openQuickEntry = useQuickEntry();
  const [search, setSearch] = useState("");
  const [tag, setTag] = useState("");
  usePageTitle(info?.label ?? "Tasks");
  useEffect(() => {
    setSearch("");
    setTag("");
  }, [list]);
  const key = info?.key;
  const tasks = useMemo(() => (key ? store.tasks.list({ list: key, search, tag: tag || undefined }) : []), [store, version, today, key, search, tag]);
  const tags = useMemo(() => store.tags.list().filter((t) => t.tasks > 0), [store, version]);
  const listed = useMemo(() => (key ? sectionsOf(store, key, tasks, today) : []), [store, key, tasks, today]);
  if (!info) return <Navigate to="/app/tasks/today" replace />;

  const filtering = search.trim() !== "" || tag !== "";
  const sections = [...listed];
  if (info.key === "today") {
    const evening = (
      <button type="button" className="icon-button add-here" aria-label="New to-do for this evening" onClick={() => openQuickEntry({ when: today, evening: true })}>
        +
      </button>
    );
    sections[1] = { ...sections[1]!, actions: evening };
  }
  const nothing = tasks.length === 0;

  return (
    <div className="page tasks-page" data-list={info.key}>
      <div className="page-head">
        <h1>
          {info.label}
          <span className="count" aria-label={`${tasks.length} to-dos`}>
            {tasks.length}
          </span>
        </h1>
        <button type="button" className="primary" onClick={() => openQuickEntry(defaultsOf(info.key, today))}>
          New to-do
        </button>
      </div>
      <div className="task-filters">
        <input type="search" className="task-search" aria-label="Search to-dos" placeholder="Search titles and notes" value={search} onChange={(e) => setSearch(e.target.value)} />
        {tags.length > 0 && (
          <div className="chip-row" role="group" aria-label="Filter by tag">
            {tags.map((t) => (
              <button key={t.tag} type="button" className="chip" aria-pressed={tag === t.tag} onClick={() => setTag(tag === t.tag ? "" : t.tag)}>
                {t.tag}
              </button>
            ))}
          </div>
        )}
      </div>
      {nothing && info.key !== "upcoming" && <p className="muted empty-list">{filtering ? "No to-dos match." : info.empty}</p>}
      <TaskList store={store} sections={sections} today={today} showWhen={info.key !== "today"} ownerOf={(task) => ownerName(store, task)} />
    </div>
  );
}
