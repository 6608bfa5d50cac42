// Changes that wait a moment before they are written, as task managers do: a completed row stays
// ticked in its list for a moment, a deleted one disappears, and either can be taken back until
// the change is written. Leaving or hiding the page writes every waiting change at once.
import { useSyncExternalStore } from "react";

export type DeferredKind = "complete" | "cancel" | "delete";

interface Pending {
  kind: DeferredKind;
  commit: () => void;
  timer: ReturnType<typeof setTimeout>;
}

/** How long a completed row stays in its list, and how long a deletion can be undone. */
export const DEFER_MS: Record<DeferredKind, number> = { complete: 2500, cancel: 2500, delete: 5000 };

const pending = new Map<string, Pending>();
const listeners = new Set<() => void>();
let snapshot: ReadonlyMap<string, DeferredKind> = new Map();

function changed(): void {
  snapshot = new Map([...pending].map(([id, item]) => [id, item.kind]));
  for (const listener of [...listeners]) listener();
}

function run(id: string): void {
  const item = pending.get(id);
  if (!item) return;
  pending.delete(id);
  clearTimeout(item.timer);
  try {
    item.commit();
  } catch (error) {
    console.error("[tasks] a delayed change failed", error);
  }
  changed();
}

/** Writes `commit` after the kind's delay unless taken back; a second change of the same task replaces the first. */
export function defer(id: string, kind: DeferredKind, commit: () => void): void {
  const old = pending.get(id);
  if (old) clearTimeout(old.timer);
  pending.set(id, { kind, commit, timer: setTimeout(() => run(id), DEFER_MS[kind]) });
  changed();
}

/** Takes a waiting change back; false once it has been written. */
export function takeBack(id: string): boolean {
  const item = pending.get(id);
  if (!item) return false;
  clearTimeout(item.timer);
  pending.delete(id);
  changed();
  return true;
}

/** Writes every waiting change now. */
export function commitAll(): void {
  for (const id of [...pending.keys()]) run(id);
}

/** The waiting changes by task id; a new map after every change. */
export function usePending(): ReadonlyMap<string, DeferredKind> {
  return useSyncExternalStore(
    (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    () => snapshot,
  );
}

/** Commits waiting changes and then writes the store when the page is hidden or left. */
export function commitWhenHidden(flush: () => Promise<void>): () => void {
  const onHide = () => {
    if (pending.size === 0) return;
    commitAll();
    void flush();
  };
  const onVisibility = () => {
    if (document.visibilityState === "hidden") onHide();
  };
  document.addEventListener("visibilitychange", onVisibility);
  window.addEventListener("pagehide", onHide);
  return () => {
    document.removeEventListener("visibilitychange", onVisibility);
    window.removeEventListener("pagehide", onHide);
  };
}
