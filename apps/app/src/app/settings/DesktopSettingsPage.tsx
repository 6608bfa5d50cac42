import { useEffect, useState, type FormEvent } from "react";
import { DESKTOP_SETTINGS_EVENT, desktopListen, isDesktop } from "../../desktop/bridge.ts";
import { desktopSetMenuBar, desktopSetOpenAtLogin, desktopSetServerUrl, desktopSetTrayClock, desktopSettingsGet } from "../../desktop/commands.ts";
import type { DesktopSettings } from "../../desktop/contract.ts";
import { words } from "../../desktop/platform-words.ts";
import { useAuth } from "../hooks.ts";
import { errorText } from "./errors.tsx";
import { Section } from "./Section.tsx";
import { TimeAwaySettings } from "./TimeAwaySettings.tsx";

const cleanUrl = (text: string) => text.trim().replace(/\/+$/, "");
export const SERVER_URL_ERROR = "Enter a full http:// or https:// URL.";

/** The shell's rule for a typed server address, so a bad one is refused before anyone is asked to sign out. */
function acceptsServerUrl(text: string): boolean {
  try {
    const url = new URL(cleanUrl(text));
    return (url.protocol === "http:" || url.protocol === "https:") && url.host !== "";
  } catch {
    return false;
  }
}

export function DesktopSettingsPage() {
  if (!isDesktop) {
    return (
      <Section title="Desktop" description="Settings for the Wrenfield desktop app.">
        <p>Open {words.appName} to change its settings.</p>
      </Section>
    );
  }
  return <DesktopSettingsInside />;
}

function DesktopSettingsInside() {
  const signedIn = useAuth() !== null;
  const [settings, setSettings] = useState<DesktopSettings | null>(null);
  const [error, setError] = useState("");
  const [server, setServer] = useState("");
  const [serverError, setServerError] = useState("");
  const [switching, setSwitching] = useState(false);

  useEffect(() => {
    let live = true;
    const show = (next: DesktopSettings) => {
      if (!live) return;
      setSettings(next);
    };
    desktopSettingsGet().then(
      (next) => {
        show(next);
        if (live) setServer(next.serverUrl);
      },
      (failure) => live && setError(errorText(failure, "Couldn't save that setting.")),
    );
    const unlisten = desktopListen<DesktopSettings>(DESKTOP_SETTINGS_EVENT, show);
    return () => {
      live = false;
      void unlisten.then((stop) => stop());
    };
  }, []);

  if (!settings) {
    return (
      <div className="spinner" role="progressbar" aria-label="Loading desktop settings">
        {error && <p className="error">{error}</p>}
      </div>
    );
  }

  const change = async (command: (enabled: boolean) => Promise<DesktopSettings>, enabled: boolean) => {
    setError("");
    try {
      setSettings(await command(enabled));
    } catch (failure) {
      setError(errorText(failure, "Couldn't save that setting."));
    }
  };
  const changed = cleanUrl(server) !== settings.serverUrl;
  const switchServer = async (event: FormEvent) => {
    event.preventDefault();
    if (!changed) return;
    if (!acceptsServerUrl(server)) {
      setServerError(SERVER_URL_ERROR);
      return;
    }
    if (signedIn && !window.confirm(`Switch servers? You'll be signed out on ${words.thisComputer}.`)) return;
    setServerError("");
    setSwitching(true);
    try {
      await desktopSetServerUrl(server.trim());
    } catch (failure) {
      setServerError(errorText(failure, "Couldn't switch servers."));
      setSwitching(false);
    }
  };

  return (
    <>
      <Section title="Menu bar" description={`Keep the running timer in ${words.menuBar}, even with this window closed.`}>
        {error && (
          <p className="error" role="alert">
            {error}
          </p>
        )}
        <div className="check-field">
          <input id="menu-bar" type="checkbox" checked={settings.menuBar} onChange={(e) => void change(desktopSetMenuBar, e.target.checked)} />
          <label htmlFor="menu-bar">Show the timer in the menu bar</label>
          <p className="help">
            The menu-bar icon shows the running timer and opens a quick start / switch / stop panel. Closing this window keeps Wrenfield running there in the background. When off, closing this window quits Wrenfield.
          </p>
        </div>
        <div className="check-field">
          <input id="open-at-login" type="checkbox" checked={settings.openAtLogin} onChange={(e) => void change(desktopSetOpenAtLogin, e.target.checked)} />
          <label htmlFor="open-at-login">Open at login</label>
          <p className="help">
            {settings.menuBar ? `Starts quietly in the menu bar when you log in to ${words.yourComputer}.` : `Opens this window when you log in to ${words.yourComputer}.`}
          </p>
        </div>
        <div className="check-field">
          <input id="tray-clock" type="checkbox" checked={settings.trayClockInIcon} onChange={(e) => void change(desktopSetTrayClock, e.target.checked)} />
          <label htmlFor="tray-clock">Show the clock in the icon</label>
          <p className="help">For panels that show no text beside their icons: the running session's hours and minutes are drawn into the icon itself.</p>
        </div>
        <p className="muted version">
          {words.appName} {settings.version}
        </p>
      </Section>
      <TimeAwaySettings settings={settings} onSaved={setSettings} />
      <Section title="Server" description="The Wrenfield server this app syncs with. Changing it signs you out and reloads the app.">
        {/* The shell's own check decides which addresses it takes, so the browser's is off. */}
        <form className="form" noValidate onSubmit={switchServer}>
          <div className="field">
            <label htmlFor="server-url">Server URL</label>
            <input id="server-url" type="url" spellCheck={false} autoCapitalize="off" autoCorrect="off" value={server} onChange={(e) => setServer(e.target.value)} />
          </div>
          {serverError && (
            <p className="error" role="alert">
              {serverError}
            </p>
          )}
          <button type="submit" disabled={!changed || switching} aria-busy={switching}>
            {switching ? "Switching…" : "Switch server"}
          </button>
        </form>
      </Section>
    </>
  );
}
