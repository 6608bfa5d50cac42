import { useState, type FormEvent } from "react";
import { useStore } from "../hooks.ts";
import { Section } from "./Section.tsx";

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
  );
}
