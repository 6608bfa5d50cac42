// The entries screen: every entry by day, a search over them, and Add entry.
import { useEffect, useRef, useState } from "react";
import { useLocation } from "react-router-dom";
import { EntryEditor } from "../shared/EntryEditor.tsx";
import { usePageTitle } from "../shared/page-title.ts";
import { useShortcut } from "../shared/shortcuts.tsx";
import { Timeline } from "./Timeline.tsx";
import "./entries.css";

export function EntriesScreen() {
  usePageTitle("Entries");
  const [adding, setAdding] = useState(false);
  const [search, setSearch] = useState("");
  const [typed, setTyped] = useState("");
  const field = useRef<HTMLInputElement>(null);
  const location = useLocation();
  useShortcut("/", "Search the entries", () => field.current?.focus());
  useEffect(() => {
    if ((location.state as { focusSearch?: boolean } | null)?.focusSearch) field.current?.focus();
  }, [location.state]);
  // Searching reads the store; let the typing settle first.
  useEffect(() => {
    const timer = setTimeout(() => setSearch(typed), 150);
    return () => clearTimeout(timer);
  }, [typed]);

  return (
    <div className="page entries-screen">
      <div className="page-head">
        <h1>Entries</h1>
        <button type="button" className="primary" onClick={() => setAdding(true)}>
          Add entry
        </button>
      </div>
      <input
        ref={field}
        type="search"
        className="entries-search"
        aria-label="Search the entries"
        placeholder="Search descriptions, projects, clients and tasks"
        value={typed}
        onChange={(event) => setTyped(event.target.value)}
        onKeyDown={(event) => event.key === "Escape" && typed !== "" && (event.preventDefault(), setTyped(""))}
      />
      <Timeline search={search} />
      {adding && <EntryEditor onClose={() => setAdding(false)} />}
    </div>
  );
}
