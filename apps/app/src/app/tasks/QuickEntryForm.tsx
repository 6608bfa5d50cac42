import { applyLine, listOf, parseDuration, previewText, splitLine, type Task } from "@wrenfield/domain";
import { useId, useRef, useState, type FormEvent } from "react";
import { useTaskStore, useToday } from "./hooks.ts";
import { listInfo } from "./lists.ts";
import type { QuickEntryDefaults } from "./quick-entry-context.ts";
import { OwnerFields, ownerValue, parseOwner } from "./OwnerFields.tsx";
import { askToNotify } from "./reminders.ts";

function whereItWent(task: Task, today: string, projectName: string): string {
  const list = listInfo(listOf(task, today))?.label ?? "";
  if (list === "Anytime" && projectName) return projectName;
  return task.evening && list === "Today" ? "This Evening" : list;
}

/**
 * "New to-do": one line read as title, #tags and a trailing day or time, with the reading shown
 * under it, and the other fields. Enter adds the to-do; Shift+Enter adds it and stays for the next.
 */
export function QuickEntryForm({ defaults, onDone }: { defaults: QuickEntryDefaults; onDone(): void }) {
  const store = useTaskStore();
  const today = useToday();
  const id = useId();
  const [line, setLine] = useState("");
  const [notes, setNotes] = useState("");
  const [owner, setOwner] = useState(ownerValue(defaults));
  const [heading, setHeading] = useState(defaults.heading ?? "");
  const [tags, setTags] = useState((defaults.tags ?? []).join(", "));
  const [estimate, setEstimate] = useState("");
  const [error, setError] = useState("");
  const [added, setAdded] = useState("");
  const keepOpen = useRef(false);

  const belongsTo = parseOwner(owner);
  const project = belongsTo.project ? store.projects.get(belongsTo.project) : null;

  const submit = (event: FormEvent) => {
    event.preventDefault();
    const stay = keepOpen.current;
    keepOpen.current = false;
    let estimateMin = 0;
    if (estimate.trim()) {
      const seconds = parseDuration(estimate);
      if (seconds === null) return setError("Type an estimate such as 30m, 1h 15m or 1:30.");
      estimateMin = Math.round(seconds / 60);
    }
    const typedTags = tags.split(",").map((tag) => tag.replace(/^#/, "").trim()).filter(Boolean);
    const fields = applyLine(line, { tags: typedTags, when: defaults.when, evening: defaults.evening }, today);
    try {
      const task = store.tasks.create({
        ...fields,
        notes,
        project: belongsTo.project || undefined,
        client: belongsTo.client || undefined,
        heading: project?.headings.some((h) => h.id === heading && !h.archived) ? heading : undefined,
        estimateMin,
      });
      if (task.reminderAt) askToNotify();
      setError("");
      if (!stay) return onDone();
      setAdded(`Added “${task.title}” to ${whereItWent(task, today, project?.name ?? "")}.`);
      setLine("");
      setNotes("");
      setEstimate("");
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
    }
  };

  const reading = previewText(splitLine(line, today), today);
  return (
    <form className="quick-entry" aria-label="New to-do" onSubmit={submit} onKeyDown={(e) => (keepOpen.current = e.key === "Enter" && e.shiftKey)}>
      <input
        className="quick-line"
        aria-label="To-do"
        aria-describedby={`${id}-reading`}
        placeholder="Call Anna tomorrow at 3pm #phone"
        autoFocus
        value={line}
        onChange={(e) => {
          setLine(e.target.value);
          setAdded("");
        }}
      />
      <p id={`${id}-reading`} className="quick-reading" aria-live="polite">
        {reading}
      </p>
      <textarea aria-label="Notes" placeholder="Notes" rows={2} value={notes} onChange={(e) => setNotes(e.target.value)} />
      <div className="quick-fields">
        <OwnerFields store={store} value={owner} heading={heading} onOwner={(value) => (setOwner(value), setHeading(""))} onHeading={setHeading} />
        <input aria-label="Tags" placeholder="Tags, separated by commas" value={tags} onChange={(e) => setTags(e.target.value)} />
        <input aria-label="Estimate" className="narrow-text" placeholder="Estimate" value={estimate} onChange={(e) => setEstimate(e.target.value)} />
      </div>
      {error && (
        <p className="error" role="alert">
          {error}
        </p>
      )}
      {added && (
        <p className="quick-added" role="status">
          {added}
        </p>
      )}
      <div className="row-actions">
        <span className="help">Enter adds it · Shift+Enter adds it and stays open</span>
        <span className="spacer" />
        <button type="button" onClick={onDone}>
          Close
        </button>
        <button type="submit" className="primary">
          Add to-do
        </button>
      </div>
    </form>
  );
}
