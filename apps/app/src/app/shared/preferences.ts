// The page's own preferences, kept in local storage on this device (never synced).
import { GRID_MINUTES } from "@wrenfield/domain";
import { useSyncExternalStore } from "react";

export const PREFERENCES_KEY = "wrenfield.preferences";

export interface Preferences {
  /** The grid the entry editor snaps start and end to, in minutes: 1, 5 or 15. */
  gridMinutes: number;
}

const DEFAULTS: Preferences = { gridMinutes: 5 };

function read(): Preferences {
  try {
    const raw: unknown = JSON.parse(localStorage.getItem(PREFERENCES_KEY) ?? "null");
    if (typeof raw !== "object" || raw === null) return DEFAULTS;
    const grid = (raw as { gridMinutes?: unknown }).gridMinutes;
    return { gridMinutes: typeof grid === "number" && GRID_MINUTES.includes(grid) ? grid : DEFAULTS.gridMinutes };
  } catch {
    return DEFAULTS;
  }
}

let current: Preferences | null = null;
const listeners = new Set<() => void>();

export function getPreferences(): Preferences {
  return (current ??= read());
}

export function setPreferences(changes: Partial<Preferences>): void {
  current = { ...getPreferences(), ...changes };
  try {
    localStorage.setItem(PREFERENCES_KEY, JSON.stringify(current));
  } catch {
    // Kept for this page only.
  }
  for (const listener of [...listeners]) listener();
}

export function usePreferences(): Preferences {
  return useSyncExternalStore(
    (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    getPreferences,
  );
}
