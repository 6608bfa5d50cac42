import { BREAK_MODE_TEXT, type BreakMode, type LayoutMode } from "@wrenfield/domain";
import { useState, type FormEvent } from "react";
import { useFocusPlan, useServices, useStore } from "../hooks.ts";
import { Section } from "./Section.tsx";
import "./profile.css";

const LAYOUTS: ReadonlyArray<{ value: LayoutMode; label: string }> = [
  { value: "", label: "Session (the clock)" },
  { value: "calendar", label: "Calendar" },
  { value: "tasks", label: "Tasks (Today)" },
  { value: "insights", label: "Insights" },
];

function StartChoices() {
  const store = useStore(["users"]);
  const { focus } = useServices();
  const { settings } = useFocusPlan();
  const layout = store.profile.get().layoutMode;
  return (
    <Section title="Start and focus" description="Where the window opens, and what follows a focus block.">
      <div className="field">
        <label htmlFor="profile-layout">Open the app on</label>
        <select id="profile-layout" value={layout === "session" ? "" : layout} onChange={(e) => store.profile.update({ layoutMode: e.target.value as LayoutMode })}>
          {LAYOUTS.map((choice) => (
            <option key={choice.value} value={choice.value}>
              {choice.label}
            </option>
          ))}
        </select>
      </div>
      <fieldset className="choice-group">
        <legend>After a focus block</legend>
        {(["fixed", "manual"] as const).map((mode: BreakMode) => (
          <label key={mode} className="check">
            <input type="radio" name="break-mode" checked={settings.breakMode === mode} onChange={() => focus.setSettings({ breakMode: mode })} />
            {BREAK_MODE_TEXT[mode][0]!.toUpperCase() + BREAK_MODE_TEXT[mode].slice(1)}
          </label>
        ))}
      </fieldset>
    </Section>
  );
}

export function ProfileSettings() {
  const store = useStore(["users"]);
  const profile = store.profile.get();
  const [name, setName] = useState(profile.name);
  const [businessName, setBusinessName] = useState(profile.businessName);
  const [saved, setSaved] = useState(false);
  const save = (event: FormEvent) => {
    event.preventDefault();
    store.profile.update({ name: name.trim(), businessName: businessName.trim() });
    setSaved(true);
  };
  return (
    <>
      <Section title="Profile" description="How you appear on invoices and in the app.">
        <form className="form" onSubmit={save}>
          <div className="field">
            <label htmlFor="profile-name">Name</label>
            <input id="profile-name" value={name} onChange={(e) => (setName(e.target.value), setSaved(false))} />
          </div>
          <div className="field">
            <label htmlFor="profile-business">Business name</label>
            <input id="profile-business" value={businessName} onChange={(e) => (setBusinessName(e.target.value), setSaved(false))} />
          </div>
          <div className="row-actions">
            <button type="submit" className="primary">
              Save
            </button>
            {saved && <span className="muted">Saved.</span>}
          </div>
        </form>
      </Section>
      <StartChoices />
    </>
  );
}
