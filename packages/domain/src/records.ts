import { flag, instant, int, isObject, num, text, texts } from "./fields.ts";
import { readRepeatRule, type RepeatRule } from "./repeat.ts";

export type CollectionName = "clients" | "projects" | "time_entries" | "tasks";
export const COLLECTIONS: readonly CollectionName[] = ["clients", "projects", "time_entries", "tasks"];

interface BaseRecord {
  id: string;
  created: Date;
  updated: Date;
  /** The owning user's id on the server; empty in records made locally. */
  owner: string;
}

export interface Client extends BaseRecord {
  name: string;
  email: string;
  company: string;
  address: string;
  phone: string;
  currency: string;
  defaultRate: number;
  notes: string;
  archived: boolean;
  clientRef: string;
}

export interface Heading {
  id: string;
  title: string;
  position: number;
  archived: boolean;
}

export interface Project extends BaseRecord {
  client: string;
  name: string;
  code: string;
  /** 1 to 8. */
  color: number;
  rate: number;
  billable: boolean;
  budgetHours: number;
  /** "active", or "done" once completed. */
  status: string;
  archived: boolean;
  autoInvoice: boolean;
  autoInvoiceDay: number;
  /** The folder whose Claude Code time lands on this project. */
  localPath: string;
  headings: Heading[];
  when: string;
  evening: boolean;
  dueDate: string;
  notes: string;
  tags: string[];
  completedAt: Date | null;
  canceled: boolean;
  clientRef: string;
}

export type Hold = "" | "pause" | "break";

export interface TimeEntry extends BaseRecord {
  project: string;
  task: string;
  description: string;
  start: Date;
  /** None while the entry runs. */
  end: Date | null;
  durationSec: number;
  billable: boolean;
  rate: number;
  invoiced: boolean;
  invoice: string;
  source: string;
  clientRef: string;
  hold: Hold;
  breakUntil: Date | null;
  /** Seconds of the session carried over from the entries before this one. */
  carriedSec: number;
}

export interface ChecklistItem {
  id: string;
  title: string;
  done: boolean;
}

export interface Task extends BaseRecord {
  project: string;
  client: string;
  heading: string;
  title: string;
  notes: string;
  done: boolean;
  completedAt: Date | null;
  /** "" or a day YYYY-MM-DD; kept as stored otherwise, and read through `dueDayOf`. */
  dueDate: string;
  /** "", "someday" or a day YYYY-MM-DD; kept as stored otherwise, and read through `scheduleOf`. */
  when: string;
  evening: boolean;
  checklist: ChecklistItem[];
  tags: string[];
  repeat: RepeatRule | null;
  reminderAt: Date | null;
  canceled: boolean;
  position: number;
  todayPosition: number;
  estimateMin: number;
  attachments: string[];
  clientRef: string;
}

export type LayoutMode = "calendar" | "tasks" | "insights" | "session" | "";

export interface Profile {
  name: string;
  timezone: string;
  currency: string;
  defaultRate: number;
  businessName: string;
  businessAddress: string;
  taxId: string;
  workspaceMode: "billing" | "personal";
  layoutMode: LayoutMode;
  onboardedAt: Date | null;
}

/** What the sync engine keeps about the account this store last synced with. */
export interface Meta {
  accountId: string;
  cursors: Record<string, string>;
  profileSynced: boolean;
}

export type ExpandedProject = Project & { expand?: { client?: Client } };
export type ExpandedTimeEntry = TimeEntry & { expand?: { project?: ExpandedProject } };

export interface RecordOf {
  clients: Client;
  projects: Project;
  time_entries: TimeEntry;
  tasks: Task;
}

type Raw = Record<string, unknown>;

// Each reader builds its record as one object literal: every record of a kind then shares one
// shape, which keeps loading a hundred thousand of them fast. A stored `expand` is left behind.

const created = (raw: Raw) => instant(raw.created) ?? new Date(0);
const updated = (raw: Raw) => instant(raw.updated) ?? new Date(0);

export function clampColor(value: unknown): number {
  const color = int(value);
  if (color < 1) return 1;
  return color > 8 ? 8 : color;
}

export function readClient(raw: Raw): Client {
  return {
    id: text(raw.id),
    created: created(raw),
    updated: updated(raw),
    owner: text(raw.owner),
    name: text(raw.name),
    email: text(raw.email),
    company: text(raw.company),
    address: text(raw.address),
    phone: text(raw.phone),
    currency: text(raw.currency) || "USD",
    defaultRate: num(raw.defaultRate),
    notes: text(raw.notes),
    archived: flag(raw.archived),
    clientRef: text(raw.clientRef),
  };
}

export function readHeadings(value: unknown): Heading[] {
  if (!Array.isArray(value) || value.length === 0) return [];
  return value.filter(isObject).map((h) => ({
    id: text(h.id),
    title: text(h.title),
    position: num(h.position),
    archived: flag(h.archived),
  }));
}

export function readProject(raw: Raw): Project {
  return {
    id: text(raw.id),
    created: created(raw),
    updated: updated(raw),
    owner: text(raw.owner),
    client: text(raw.client),
    name: text(raw.name),
    code: text(raw.code),
    color: clampColor(raw.color),
    rate: num(raw.rate),
    billable: flag(raw.billable),
    budgetHours: num(raw.budgetHours),
    status: text(raw.status) || "active",
    archived: flag(raw.archived),
    autoInvoice: flag(raw.autoInvoice),
    autoInvoiceDay: int(raw.autoInvoiceDay),
    localPath: text(raw.localPath),
    headings: readHeadings(raw.headings),
    when: text(raw.when),
    evening: flag(raw.evening),
    dueDate: text(raw.dueDate),
    notes: text(raw.notes),
    tags: texts(raw.tags),
    completedAt: instant(raw.completedAt),
    canceled: flag(raw.canceled),
    clientRef: text(raw.clientRef),
  };
}

export function readHold(value: unknown): Hold {
  return value === "pause" || value === "break" ? value : "";
}

export function readTimeEntry(raw: Raw): TimeEntry {
  return {
    id: text(raw.id),
    created: created(raw),
    updated: updated(raw),
    owner: text(raw.owner),
    project: text(raw.project),
    task: text(raw.task),
    description: text(raw.description),
    start: instant(raw.start) ?? new Date(0),
    end: instant(raw.end),
    durationSec: int(raw.durationSec),
    billable: flag(raw.billable),
    rate: num(raw.rate),
    invoiced: flag(raw.invoiced),
    invoice: text(raw.invoice),
    // Records made by the server's mobile clients carry no source.
    source: text(raw.source) || "mobile",
    clientRef: text(raw.clientRef),
    hold: readHold(raw.hold),
    breakUntil: instant(raw.breakUntil),
    carriedSec: int(raw.carriedSec),
  };
}

export function readChecklist(value: unknown): ChecklistItem[] {
  if (!Array.isArray(value) || value.length === 0) return [];
  return value.filter(isObject).map((item) => ({ id: text(item.id), title: text(item.title), done: flag(item.done) }));
}

export function readTask(raw: Raw): Task {
  return {
    id: text(raw.id),
    created: created(raw),
    updated: updated(raw),
    owner: text(raw.owner),
    project: text(raw.project),
    client: text(raw.client),
    heading: text(raw.heading),
    title: text(raw.title),
    notes: text(raw.notes),
    done: flag(raw.done),
    completedAt: instant(raw.completedAt),
    dueDate: text(raw.dueDate),
    when: text(raw.when),
    evening: flag(raw.evening),
    checklist: readChecklist(raw.checklist),
    tags: texts(raw.tags),
    repeat: readRepeatRule(raw.repeat),
    reminderAt: instant(raw.reminderAt),
    canceled: flag(raw.canceled),
    position: num(raw.position),
    todayPosition: num(raw.todayPosition),
    estimateMin: Math.max(0, int(raw.estimateMin)),
    attachments: texts(raw.attachments),
    clientRef: text(raw.clientRef),
  };
}

export const READERS: { [C in CollectionName]: (raw: Raw) => RecordOf[C] } = {
  clients: readClient,
  projects: readProject,
  time_entries: readTimeEntry,
  tasks: readTask,
};

export function normalizeLayoutMode(value: unknown): LayoutMode {
  if (value === "default") return "calendar";
  return value === "calendar" || value === "tasks" || value === "insights" || value === "session" ? value : "";
}

let timezone: string | undefined;

/** The system's time-zone name, read once: asking Intl is slow enough to show when loading. */
function systemTimezone(): string {
  if (timezone === undefined) {
    try {
      timezone = Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";
    } catch {
      timezone = "UTC";
    }
  }
  return timezone;
}

export function defaultProfile(): Profile {
  return {
    name: "",
    timezone: systemTimezone(),
    currency: "USD",
    defaultRate: 0,
    businessName: "",
    businessAddress: "",
    taxId: "",
    workspaceMode: "billing",
    layoutMode: "",
    onboardedAt: null,
  };
}

/**
 * Overlays a stored or server profile on `under`: fields of the wrong type keep the value under
 * them, and empty texts keep it for the time zone and the currency.
 */
export function overlayProfile(under: Profile, raw: Raw): Profile {
  const has = (key: string) => Object.hasOwn(raw, key);
  const textOr = (key: keyof Profile, keepEmpty: boolean) => {
    const value = raw[key];
    if (typeof value !== "string" || (!keepEmpty && value === "")) return under[key] as string;
    return value;
  };
  return {
    name: textOr("name", true),
    timezone: textOr("timezone", false),
    currency: textOr("currency", false),
    defaultRate: num(raw.defaultRate, under.defaultRate),
    businessName: textOr("businessName", true),
    businessAddress: textOr("businessAddress", true),
    taxId: textOr("taxId", true),
    workspaceMode: has("workspaceMode") ? (raw.workspaceMode === "personal" ? "personal" : "billing") : under.workspaceMode,
    layoutMode: has("layoutMode") ? normalizeLayoutMode(raw.layoutMode) : under.layoutMode,
    onboardedAt: has("onboardedAt") ? instant(raw.onboardedAt) : under.onboardedAt,
  };
}

export function readMeta(raw: unknown): Meta | null {
  if (!isObject(raw)) return null;
  const cursors: Record<string, string> = {};
  if (isObject(raw.cursors)) {
    for (const [key, value] of Object.entries(raw.cursors)) if (typeof value === "string") cursors[key] = value;
  }
  return { accountId: text(raw.accountId), cursors, profileSynced: flag(raw.profileSynced) };
}

/** Turns instants into ISO texts so that what is queued or stored is plain JSON. */
export function plain(fields: object): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(fields)) {
    if (key === "expand") continue;
    out[key] = value instanceof Date ? value.toISOString() : value;
  }
  return out;
}
