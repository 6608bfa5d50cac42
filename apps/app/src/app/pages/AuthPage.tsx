import { useState, type FormEvent } from "react";
import { Link, Navigate, useNavigate } from "react-router-dom";
import { useAuth, useServices } from "../hooks.ts";
import { authErrorText } from "./auth-errors.ts";

export function AuthPage({ kind }: { kind: "login" | "signup" }) {
  const { pb } = useServices();
  const auth = useAuth();
  const navigate = useNavigate();
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  if (auth) return <Navigate to="/app" replace />;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setError("");
    setBusy(true);
    try {
      if (kind === "signup") await pb.collection("users").create({ email, password, passwordConfirm: password });
      await pb.collection("users").authWithPassword(email, password);
      navigate("/app", { replace: true });
    } catch (failure) {
      setError(authErrorText(failure, kind === "login" ? "Wrong email or password." : "Couldn't create the account."));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="auth">
      <form className="card auth-card" onSubmit={submit}>
        <h1>{kind === "login" ? "Sign in to Wrenfield" : "Create your Wrenfield account"}</h1>
        <label>
          Email
          <input type="email" name="email" autoComplete="username" required value={email} onChange={(e) => setEmail(e.target.value)} />
        </label>
        <label>
          Password
          <input
            type="password"
            name="password"
            autoComplete={kind === "login" ? "current-password" : "new-password"}
            minLength={kind === "signup" ? 8 : undefined}
            required
            value={password}
            onChange={(e) => setPassword(e.target.value)}
          />
        </label>
        {error && (
          <p className="error" role="alert">
            {error}
          </p>
        )}
        <button type="submit" className="primary" disabled={busy}>
          {kind === "login" ? (busy ? "Signing in…" : "Sign in") : busy ? "Creating…" : "Create account"}
        </button>
        <p className="muted">
          {kind === "login" ? (
            <>
              No account? <Link to="/signup">Create one</Link> or <Link to="/app">keep working on this device</Link>.
            </>
          ) : (
            <>
              Have an account? <Link to="/login">Sign in</Link>.
            </>
          )}
        </p>
      </form>
    </div>
  );
}
