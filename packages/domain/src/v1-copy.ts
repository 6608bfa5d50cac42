// The seven values the store kept before it kept pages: one JSON text per value under
// "nimbic.local.v1." + name. A store written by that version loads from them, and the store keeps
// them up to date as a copy, so that going back one version loses nothing.
//
// Knowing whether the copy is still the one this version wrote: each time it writes the copy it
// puts a fresh stamp into the three small values (outbox, profile, meta) and into its own state.
// The older version keeps no unknown member, so any write of its own drops the stamp: every edit
// it makes queues an operation and so rewrites the outbox, and sync rewrites meta or the profile.
// (It writes a collection alone only for changes the server holds, or for a task's attachments.)
import { isObject } from "./fields.ts";
import { newId } from "./ids.ts";
import type { KeyValueStorage } from "./kv-storage.ts";
import type { StoredOutbox } from "./outbox.ts";
import { COLLECTIONS, type CollectionName } from "./records.ts";

export const STORAGE_PREFIX = "nimbic.local.v1.";
export type ValueName = CollectionName | "outbox" | "profile" | "meta";
export const VALUE_NAMES: readonly ValueName[] = [...COLLECTIONS, "outbox", "profile", "meta"];
export const STAMPED: readonly ValueName[] = ["outbox", "profile", "meta"];
export const V1_KEYS = VALUE_NAMES.map((name) => STORAGE_PREFIX + name);

export function parseJson(text: string | null | undefined): unknown {
  if (text === null || text === undefined) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

export const newStamp = () => newId();

/** A small value's text carrying the stamp as its first member. */
export function stampedText(stamp: string, value: object | null): string {
  return JSON.stringify({ stamp, ...(value ?? {}) });
}

function stampOf(text: string | null): string | null {
  if (text === null || !text.startsWith('{"stamp":')) return null;
  const value = parseJson(text);
  return isObject(value) && typeof value.stamp === "string" ? value.stamp : null;
}

/** The texts of the three small values, in the order of STAMPED. */
export function readSmallValues(storage: KeyValueStorage): Promise<Array<string | null>> {
  return Promise.all(STAMPED.map((name) => storage.get(STORAGE_PREFIX + name)));
}

/**
 * Whether the copy is the one this version last wrote under `stamp` (null: it never wrote one, so
 * there must be none), judged by the three small values.
 */
export function copyIsOurs(small: ReadonlyArray<string | null>, stamp: string | null): boolean {
  if (stamp === null) return small.every((text) => text === null);
  return small.every((text) => stampOf(text) === stamp);
}

/** The seven values as parsed JSON (undefined where missing or unreadable). */
export async function readCopy(storage: KeyValueStorage, small: ReadonlyArray<string | null>): Promise<Map<ValueName, unknown>> {
  const texts = await Promise.all(COLLECTIONS.map((name) => storage.get(STORAGE_PREFIX + name)));
  const values = new Map<ValueName, unknown>(COLLECTIONS.map((name, i) => [name, parseJson(texts[i])]));
  STAMPED.forEach((name, i) => values.set(name, parseJson(small[i])));
  return values;
}

/** The texts of the small values, stamped. */
export function smallValueTexts(stamp: string, outbox: StoredOutbox, profile: object, meta: object | null): Array<[string, string]> {
  return [
    [STORAGE_PREFIX + "outbox", stampedText(stamp, outbox)],
    [STORAGE_PREFIX + "profile", stampedText(stamp, profile)],
    [STORAGE_PREFIX + "meta", stampedText(stamp, meta)],
  ];
}
