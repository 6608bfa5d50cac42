// The one place where the page learns it runs inside the desktop program and reaches the shell.

/** The platform the program runs on, as its desktop configuration names it. */
export type Platform = "macos" | "linux";

export interface DesktopConfig {
  appUrl: string;
  platform: Platform;
  serverUrl: string;
  version: string;
}

interface BridgeEvent {
  event: string;
  payload: unknown;
}

export interface WebviewBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: BridgeEvent) => void): Promise<() => void>;
}

declare global {
  interface Window {
    __WRENFIELD_BRIDGE__?: WebviewBridge;
    __WRENFIELD_DESKTOP__?: Partial<DesktopConfig>;
  }
}

export const DEFAULT_SERVER_URL = "https://api.wrenfield.app";
const ANALYTICS_ENDPOINT = "https://events.wrenfield.app/_op";
const FLAGS_ENDPOINT = "https://flags.wrenfield.app/_gb";
export const NOT_DESKTOP = "Not running inside the Wrenfield desktop app.";
export const DESKTOP_SETTINGS_EVENT = "desktop-settings";

const config: Partial<DesktopConfig> | null =
  typeof window !== "undefined" && window.__WRENFIELD_DESKTOP__ ? window.__WRENFIELD_DESKTOP__ : null;

export const isDesktop: boolean = config !== null;

/** The home platform unless the program says otherwise; a browser reads as the home platform too. */
export const platform: Platform = config?.platform === "linux" ? "linux" : "macos";

const fromConfig = (value: string | undefined, fallback: string) => (value ? value : fallback);
const pageOrigin = typeof location !== "undefined" ? location.origin : "";

export const serverBaseUrl = fromConfig(config?.serverUrl, DEFAULT_SERVER_URL);
export const appBaseUrl = fromConfig(config?.appUrl, pageOrigin);
export const analyticsEndpoint = isDesktop ? ANALYTICS_ENDPOINT : "/_op";
export const featureFlagEndpoint = isDesktop ? FLAGS_ENDPOINT : "/_gb";

/** Empty client identifiers: the page then creates no analytics or flag client at all. */
export const analytics = {
  product: "wrenfield",
  platform: isDesktop ? platform : "web",
  appVersion: isDesktop ? fromConfig(config?.version, "0.0.0") : "0.0.0",
  channel: "stable",
  env: "production",
  sdkName: isDesktop ? "wrenfield-desktop" : "wrenfield-web",
  opClientId: "",
  gbClientKey: "",
} as const;

/** The label the local store stamps on the entries it creates. */
export const storeSource: "desktop" | "web" = isDesktop ? "desktop" : "web";

/** Settings tabs; "Invoicing" and "Devices" are not built yet. */
export function settingsTabs(): { path: string; label: string }[] {
  const tabs = [
    { path: "profile", label: "Profile" },
    { path: "account", label: "Account" },
    { path: "add-ons", label: "Add-ons" },
  ];
  if (isDesktop) tabs.push({ path: "desktop", label: "Desktop" });
  return tabs;
}

function bridge(): WebviewBridge {
  const found = typeof window !== "undefined" ? window.__WRENFIELD_BRIDGE__ : undefined;
  if (!found) throw new Error(NOT_DESKTOP);
  return found;
}

export function desktopInvoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
  return bridge().invoke(command, args) as Promise<T>;
}

export function desktopListen<T = unknown>(event: string, handler: (payload: T) => void): Promise<() => void> {
  return bridge().listen(event, (message) => handler(message.payload as T));
}

export async function pickFolder(title = "Choose the project's folder"): Promise<string | null> {
  const answer = await desktopInvoke<unknown>("dialog_open", { directory: true, multiple: false, title });
  if (Array.isArray(answer)) return typeof answer[0] === "string" ? answer[0] : null;
  return typeof answer === "string" ? answer : null;
}
