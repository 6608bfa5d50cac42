import { useEffect, useState } from "react";
import { desktopSetIdleThreshold, desktopSetReminders } from "../../desktop/commands.ts";
import type { DesktopSettings, ReminderSettings } from "../../desktop/contract.ts";
import { words } from "../../desktop/platform-words.ts";
import { ErrorLine, errorText } from "./errors.tsx";
import { Section } from "./Section.tsx";

const IDLE_CHOICES = [0, 5, 10, 15, 20, 30, 45, 60, 90, 120];
const REMINDER_CHOICES = [5, 10, 15, 20, 30, 45, 60];
const DAYS: [number, string, string][] = [
  [1, "Mon", "Monday"],
  [2, "Tue", "Tuesday"],
  [3, "Wed", "Wednesday"],
  [4, "Thu", "Thursday"],
  [5, "Fri", "Friday"],
  [6, "Sat", "Saturday"],
  [7, "Sun", "Sunday"],
];
const HOURS_BACKWARDS = "The working hours must end after they start.";

/** A list of choices that also holds the value in force, should settings.json carry another. */
const withCurrent = (choices: number[], current: number) => (choices.includes(current) ? choices : [...choices, current].sort((a, b) => a - b));

/** The Desktop settings' sections on time away from the desk: the question on return, and reminders. */
export function TimeAwaySettings({ settings, onSaved }: { settings: DesktopSettings; onSaved: (next: DesktopSettings) => void }) {
  const [idleError, setIdleError] = useState("");
  const [reminderError, setReminderError] = useState("");
  const reminders = settings.reminders;
  // The hours as typed, until they make working hours the shell can take.
  const [from, setFrom] = useState(reminders.from);
  const [to, setTo] = useState(reminders.to);
  useEffect(() => {
    setFrom(reminders.from);
    setTo(reminders.to);
  }, [reminders.from, reminders.to]);

  const save = async (call: () => Promise<DesktopSettings>, setError: (text: string) => void) => {
    setError("");
    try {
      onSaved(await call());
    } catch (failure) {
      setError(errorText(failure, "Couldn't save that setting."));
    }
  };
  const changeReminders = (changes: Partial<ReminderSettings>) => {
    const next = { ...reminders, ...changes };
    if (next.from >= next.to) {
      setReminderError(HOURS_BACKWARDS);
      return;
    }
    void save(() => desktopSetReminders(next), setReminderError);
  };
  const toggleDay = (day: number, on: boolean) =>
    changeReminders({ days: on ? [...reminders.days, day].sort((a, b) => a - b) : reminders.days.filter((d) => d !== day) });
  const changeHours = (which: "from" | "to", value: string) => {
    (which === "from" ? setFrom : setTo)(value);
    if (value) changeReminders({ from, to, [which]: value });
  };
  const off = !reminders.enabled;

  return (
    <>
      <Section title="Time away" description={`When you come back to a running session after a while away from ${words.yourComputer}, Wrenfield asks what to do with the time.`}>
        <ErrorLine text={idleError} />
        <div className="field">
          <label htmlFor="idle-threshold">Ask after being away for</label>
          <select
            id="idle-threshold"
            value={settings.idleThresholdMin}
            onChange={(e) => void save(() => desktopSetIdleThreshold(Number(e.target.value)), setIdleError)}
          >
            {withCurrent(IDLE_CHOICES, settings.idleThresholdMin).map((minutes) => (
              <option key={minutes} value={minutes}>
                {minutes === 0 ? "Never: keep all the time" : `${minutes} minutes`}
              </option>
            ))}
          </select>
          <p className="help">Away means no keyboard or mouse, a locked screen or {words.yourComputer} asleep. A paused session or a break is never asked about.</p>
        </div>
      </Section>
      <Section title="Reminders" description={`A nudge when you're at ${words.yourComputer} during working hours and no session is running.`}>
        <ErrorLine text={reminderError} />
        <div className="check-field">
          <input id="reminders" type="checkbox" checked={reminders.enabled} onChange={(e) => changeReminders({ enabled: e.target.checked })} />
          <label htmlFor="reminders">Remind me to start a session</label>
          <p className="help">At most once an hour, as a notification that opens the menu-bar panel.</p>
        </div>
        <div className="reminder-details">
          <div className="field">
            <label htmlFor="reminder-after">After working without one for</label>
            <select id="reminder-after" disabled={off} value={reminders.afterMin} onChange={(e) => changeReminders({ afterMin: Number(e.target.value) })}>
              {withCurrent(REMINDER_CHOICES, reminders.afterMin).map((minutes) => (
                <option key={minutes} value={minutes}>
                  {minutes} minutes
                </option>
              ))}
            </select>
          </div>
          <fieldset className="days" disabled={off}>
            <legend>On these days</legend>
            {DAYS.map(([day, short, name]) => (
              <label key={day} className="day" title={name}>
                <input type="checkbox" aria-label={name} checked={reminders.days.includes(day)} onChange={(e) => toggleDay(day, e.target.checked)} />
                <span aria-hidden="true">{short}</span>
              </label>
            ))}
          </fieldset>
          <div className="hours">
            <div className="field">
              <label htmlFor="reminder-from">From</label>
              <input id="reminder-from" type="time" disabled={off} value={from} onChange={(e) => changeHours("from", e.target.value)} />
            </div>
            <div className="field">
              <label htmlFor="reminder-to">To</label>
              <input id="reminder-to" type="time" disabled={off} value={to} onChange={(e) => changeHours("to", e.target.value)} />
            </div>
          </div>
        </div>
      </Section>
    </>
  );
}
