import { addDays, atLocalTime, isDay, previewText, readPhrase, scheduleOf, whenText, type Task, type TaskInput } from "@wrenfield/domain";
import { useId, useState } from "react";

/** The task's day: the usual choices, a date, or a typed phrase ("fri", "in 2 weeks", "dec 25 3pm"). */
export function WhenField({ task, today, onChange }: { task: Task; today: string; onChange(changes: TaskInput): void }) {
  const [typed, setTyped] = useState("");
  const hintId = useId();
  const when = scheduleOf(task);
  const tomorrow = addDays(today, 1);
  const reading = typed.trim() ? readPhrase(typed, today) : null;

  const choose = (next: string, evening = false) => onChange({ when: next, evening });
  const applyTyped = () => {
    if (!reading) return;
    const changes: TaskInput = {};
    if (reading.when !== undefined) {
      changes.when = reading.when;
      changes.evening = reading.evening ?? false;
    } else if (when === "") changes.when = today;
    const day = changes.when ?? when;
    if (reading.time && isDay(day)) changes.reminderAt = atLocalTime(day, reading.time);
    onChange(changes);
    setTyped("");
  };
  const current = whenText(when, task.evening, today) || "Anytime";
  const hint = typed.trim() === "" ? `Now: ${current}` : reading ? previewText({ title: "", date: reading, tags: [], phrase: typed.trim() }, today) : "That isn't a day or time I can read.";

  const choice = (label: string, pressed: boolean, act: () => void) => (
    <button type="button" className="chip" aria-pressed={pressed} onClick={act}>
      {label}
    </button>
  );
  return (
    <fieldset className="editor-field">
      <legend>When</legend>
      <div className="chip-row">
        {choice("Today", when === today && !task.evening, () => choose(today))}
        {choice("This Evening", when === today && task.evening, () => choose(today, true))}
        {choice("Tomorrow", when === tomorrow, () => choose(tomorrow))}
        {choice("Someday", when === "someday", () => choose("someday"))}
        {choice("Anytime", when === "", () => choose(""))}
        <input type="date" aria-label="Day" value={isDay(when) ? when : ""} onChange={(e) => choose(e.target.value)} />
      </div>
      <input
        className="typed-when"
        aria-label="Type a day"
        aria-describedby={hintId}
        placeholder="Or type a day: fri, in 2 weeks, dec 25 3pm"
        value={typed}
        onChange={(e) => setTyped(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            applyTyped();
          }
        }}
        onBlur={applyTyped}
      />
      <p className="help" id={hintId}>
        {hint}
      </p>
    </fieldset>
  );
}
