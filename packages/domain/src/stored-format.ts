// How the store keeps its data: every collection and the outbox in pages of at most PAGE_SIZE
// records under their own keys, and one small "state" value, so that an edit rewrites one page
// instead of the whole collection. A page of records keeps one column of values per field, in a
// fixed field order, with instants as milliseconds and no column at all for a field whose every
// value is its default: a page is about a third of the size of the same records as JSON objects,
// and much quicker to read back.
import { isObject } from "./fields.ts";
import { COLUMN_READERS, type Columns } from "./record-columns.ts";
import { COLLECTIONS, READERS, type CollectionName, type RecordOf } from "./records.ts";

export const PAGES_PREFIX = "wrenfield.store.v2.";
export const STATE_KEY = PAGES_PREFIX + "state";
export const FORMAT = 2;
export const PAGE_SIZE = 500;

export type PagedName = CollectionName | "outbox";

/** The fields of each record, in the order its reader builds them (so no field is ever left out). */
export const FIELDS: { readonly [C in CollectionName]: readonly string[] } = {
  clients: Object.keys(READERS.clients({})),
  projects: Object.keys(READERS.projects({})),
  time_entries: Object.keys(READERS.time_entries({})),
  tasks: Object.keys(READERS.tasks({})),
};

/** A stored value: instants as milliseconds. */
const encode = (value: unknown) => (value instanceof Date ? value.getTime() : value);

/** What a column holds when it is left out: the stored form of each field's default. */
const DEFAULTS: { readonly [C in CollectionName]: readonly unknown[] } = {
  clients: Object.values(READERS.clients({})).map(encode),
  projects: Object.values(READERS.projects({})).map(encode),
  time_entries: Object.values(READERS.time_entries({})).map(encode),
  tasks: Object.values(READERS.tasks({})).map(encode),
};

const isDefault = (value: unknown, fallback: unknown) =>
  value === fallback || (Array.isArray(value) && Array.isArray(fallback) && value.length === 0 && fallback.length === 0);

const pagePrefix = (name: PagedName) => `${PAGES_PREFIX}${name}.`;

export function pageKey(name: PagedName, page: number): string {
  return pagePrefix(name) + String(page).padStart(6, "0");
}

/** The collection and page number a key names, or null for any other key. */
export function parsePageKey(key: string): { name: PagedName; page: number } | null {
  if (!key.startsWith(PAGES_PREFIX)) return null;
  const rest = key.slice(PAGES_PREFIX.length);
  const dot = rest.lastIndexOf(".");
  if (dot < 0) return null;
  const name = rest.slice(0, dot);
  const page = Number(rest.slice(dot + 1));
  if (!Number.isInteger(page) || page < 0) return null;
  if (name !== "outbox" && !(COLLECTIONS as readonly string[]).includes(name)) return null;
  return { name: name as PagedName, page };
}

/** The stored text of one page of records. */
export function recordPageText<C extends CollectionName>(name: C, records: ReadonlyArray<RecordOf[C]>): string {
  const fields = FIELDS[name];
  const defaults = DEFAULTS[name];
  const columns = fields.map((field, k) => {
    const column = records.map((record) => encode((record as unknown as Record<string, unknown>)[field]));
    return column.every((value) => isDefault(value, defaults[k])) ? null : column;
  });
  return JSON.stringify({ fields, count: records.length, columns });
}

/**
 * The records of one stored page. A page in this version's field order is read by position; one
 * written with other fields (by another version) by name, each missing field taking its default.
 */
export function readRecordPage<C extends CollectionName>(name: C, text: string): Array<RecordOf[C]> | null {
  let page: unknown;
  try {
    page = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isObject(page) || !Array.isArray(page.fields) || !Array.isArray(page.columns) || typeof page.count !== "number") return null;
  const fields = page.fields.filter((field): field is string => typeof field === "string");
  if (fields.length !== page.fields.length || page.columns.length !== fields.length) return null;
  const columns: Columns = page.columns.map((column) => (Array.isArray(column) ? column : null));
  const ours = fields.length === FIELDS[name].length && fields.every((field, i) => field === FIELDS[name][i]);
  const readAt = COLUMN_READERS[name] as (columns: Columns, i: number) => RecordOf[C];
  const read = READERS[name];
  const records: Array<RecordOf[C]> = [];
  for (let i = 0; i < page.count; i++) {
    let record: RecordOf[C];
    if (ours) record = readAt(columns, i);
    else {
      const raw: Record<string, unknown> = {};
      for (let k = 0; k < fields.length; k++) raw[fields[k]!] = columns[k]?.[i];
      record = read(raw) as RecordOf[C];
    }
    if (record.id !== "") records.push(record);
  }
  return records;
}

/** The small value stored beside the pages. */
export interface StoredState {
  format: number;
  /** The outbox's next sequence number. */
  seq: number;
  profile: unknown;
  meta: unknown;
  /** The stamp of the older version's copy written last (see v1-copy.ts), or null before the first. */
  copy: string | null;
  /** The copy's values that miss changes the pages hold: collection names, and "small". */
  behind: string[];
}

export function readState(text: string | undefined): StoredState | null {
  if (text === undefined) return null;
  try {
    const value: unknown = JSON.parse(text);
    if (!isObject(value) || value.format !== FORMAT) return null;
    return {
      format: FORMAT,
      seq: typeof value.seq === "number" ? value.seq : 1,
      profile: value.profile,
      meta: value.meta,
      copy: typeof value.copy === "string" ? value.copy : null,
      behind: Array.isArray(value.behind) ? value.behind.filter((name): name is string => typeof name === "string") : [],
    };
  } catch {
    return null;
  }
}
