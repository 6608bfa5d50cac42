import { Link } from "react-router-dom";
import { useAuth, useServices } from "../hooks.ts";
import { Section } from "./Section.tsx";

export function AccountSettings() {
  const services = useServices();
  const auth = useAuth();
  if (!auth) {
    return (
      <Section title="Account" description="You're using Wrenfield without an account: your data stays on this device.">
        <div className="row-actions">
          <Link className="button primary" to="/signup">
            Create free account
          </Link>
          <Link className="button" to="/login">
            Sign in
          </Link>
        </div>
      </Section>
    );
  }
  return (
    <Section title="Account" description={`Signed in as ${auth.email}.`}>
      <button type="button" onClick={() => void services.signOut()}>
        Log out
      </button>
    </Section>
  );
}
