import { isDay, repeatBaseOf, repeatSentence, WEEKDAY_NAMES, type RepeatRule, type Task } from "@wrenfield/domain";
import { useId } from "react";

const UNITS: Array<[RepeatRule["unit"], string]> = [
  ["day", "days"],
  ["week", "weeks"],
  ["month", "months"],
  ["year", "years"],
];

/** The repeat rule: unit, every, schedule or after completion, weekdays, day of the month, end; and when it repeats next. */
export function RepeatField({ task, today, onChange }: { task: Task; today: string; onChange(rule: RepeatRule | null): void }) {
  const id = useId();
  const rule = task.repeat;
  const set = (changes: Partial<RepeatRule>) => {
    if (!rule) return;
    const next: RepeatRule = { ...rule, ...changes };
    for (const key of Object.keys(changes) as Array<keyof RepeatRule>) if (changes[key] === undefined) delete next[key];
    onChange(next);
  };
  const toggleDay = (day: number) => {
    const days = new Set(rule?.weekdays ?? []);
    if (days.has(day)) days.delete(day);
    else days.add(day);
    set({ weekdays: days.size > 0 ? [...days].sort((a, b) => a - b) : undefined });
  };

  return (
    <fieldset className="editor-field repeat-field">
      <legend>Repeat</legend>
      <div className="inline-fields">
        <label>
          <input
            type="checkbox"
            checked={rule !== null}
            onChange={(e) => onChange(e.target.checked ? { unit: "week", every: 1, mode: "schedule" } : null)}
          />{" "}
          Repeats
        </label>
        {rule && (
          <>
            <label htmlFor={`${id}-every`}>every</label>
            <input
              id={`${id}-every`}
              type="number"
              min={1}
              max={999}
              className="narrow"
              value={rule.every}
              onChange={(e) => {
                const every = Math.floor(Number(e.target.value));
                if (every >= 1 && every <= 999) set({ every });
              }}
            />
            <select aria-label="Unit" value={rule.unit} onChange={(e) => set({ unit: e.target.value as RepeatRule["unit"], weekdays: undefined, monthDay: undefined })}>
              {UNITS.map(([unit, label]) => (
                <option key={unit} value={unit}>
                  {rule.every === 1 ? label.slice(0, -1) : label}
                </option>
              ))}
            </select>
            <select aria-label="Counted" value={rule.mode} onChange={(e) => set({ mode: e.target.value as RepeatRule["mode"] })}>
              <option value="schedule">on a schedule</option>
              <option value="afterCompletion">after each completion</option>
            </select>
          </>
        )}
      </div>
      {rule?.unit === "week" && rule.mode === "schedule" && (
        <div className="chip-row" role="group" aria-label="On these days">
          {WEEKDAY_NAMES.map((name, day) => (
            <button key={name} type="button" className="chip" aria-pressed={rule.weekdays?.includes(day) ?? false} aria-label={name} onClick={() => toggleDay(day)}>
              {name.slice(0, 2)}
            </button>
          ))}
        </div>
      )}
      {rule && (
        <div className="inline-fields">
          {rule.unit === "month" && rule.mode === "schedule" && (
            <>
              <label htmlFor={`${id}-monthday`}>on day</label>
              <input
                id={`${id}-monthday`}
                type="number"
                min={1}
                max={31}
                className="narrow"
                placeholder="same"
                value={rule.monthDay ?? ""}
                onChange={(e) => {
                  const day = Math.floor(Number(e.target.value));
                  set({ monthDay: e.target.value === "" ? undefined : day >= 1 && day <= 31 ? day : rule.monthDay });
                }}
              />
            </>
          )}
          <label htmlFor={`${id}-end`}>ends</label>
          <input id={`${id}-end`} type="date" value={rule.end ?? ""} onChange={(e) => set({ end: isDay(e.target.value) ? e.target.value : undefined })} />
        </div>
      )}
      {rule && <p className="help">{repeatSentence(rule, repeatBaseOf(task, today), today)}</p>}
    </fieldset>
  );
}
