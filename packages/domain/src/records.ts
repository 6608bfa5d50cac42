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
  /** "" or a day YYYY-MM-DD. */
  dueDate: string;
  /** "", "someday" or a day YYYY-MM-DD. */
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

// Each reader writes the fields in record order into `into`: a new object by default, or the raw
// object itself when loading, which spares a copy of every stored record. Fields are read before
// they are written, so reading in place is safe. A stored `expand` is dropped.

function base(raw: Raw, into: Raw): void {
  into.id = text(raw.id);
  into.created = instant(raw.created) ?? new Date(0);
  into.updated = instant(raw.updated) ?? new Date(0);
  into.owner = text(raw.owner);
}

function dropExpand(into: Raw): void {
  if (into.expand !== undefined) delete into.expand;
}

export function clampColor(value: unknown): number {
  const color = int(value);
  if (color < 1) return 1;
  return color > 8 ? 8 : color;
}

export function readClient(raw: Raw, into: Raw = {}): Client {
  base(raw, into);
  into.name = text(raw.name);
  into.email = text(raw.email);
  into.company = text(raw.company);
  into.address = text(raw.address);
  into.phone = text(raw.phone);
  into.currency = text(raw.currency) || "USD";
  into.defaultRate = num(raw.defaultRate);
  into.notes = text(raw.notes);
  into.archived = flag(raw.archived);
  into.clientRef = text(raw.clientRef);
  dropExpand(into);
  return into as unknown as Client;
}

export function readHeadings(value: unknown): Heading[] {
  if (!Array.isArray(value)) return [];
  return value.filter(isObject).map((h) => ({
    id: text(h.id),
    title: text(h.title),
    position: num(h.position),
    archived: flag(h.archived),
  }));
}

export function readProject(raw: Raw, into: Raw = {}): Project {
  base(raw, into);
  into.client = text(raw.client);
  into.name = text(raw.name);
  into.code = text(raw.code);
  into.color = clampColor(raw.color);
  into.rate = num(raw.rate);
  into.billable = flag(raw.billable);
  into.budgetHours = num(raw.budgetHours);
  into.status = text(raw.status) || "active";
  into.archived = flag(raw.archived);
  into.autoInvoice = flag(raw.autoInvoice);
  into.autoInvoiceDay = int(raw.autoInvoiceDay);
  into.localPath = text(raw.localPath);
  into.headings = readHeadings(raw.headings);
  into.when = text(raw.when);
  into.evening = flag(raw.evening);
  into.dueDate = text(raw.dueDate);
  into.notes = text(raw.notes);
  into.tags = texts(raw.tags);
  into.completedAt = instant(raw.completedAt);
  into.canceled = flag(raw.canceled);
  into.clientRef = text(raw.clientRef);
  dropExpand(into);
  return into as unknown as Project;
}

export function readHold(value: unknown): Hold {
  return value === "pause" || value === "break" ? value : "";
}

export function readTimeEntry(raw: Raw, into: Raw = {}): TimeEntry {
  base(raw, into);
  into.project = text(raw.project);
  into.task = text(raw.task);
  into.description = text(raw.description);
  into.start = instant(raw.start) ?? new Date(0);
  into.end = instant(raw.end);
  into.durationSec = int(raw.durationSec);
  into.billable = flag(raw.billable);
  into.rate = num(raw.rate);
  into.invoiced = flag(raw.invoiced);
  into.invoice = text(raw.invoice);
  // Records made by the server's mobile clients carry no source.
  into.source = text(raw.source) || "mobile";
  into.clientRef = text(raw.clientRef);
  into.hold = readHold(raw.hold);
  into.breakUntil = instant(raw.breakUntil);
  into.carriedSec = int(raw.carriedSec);
  dropExpand(into);
  return into as unknown as TimeEntry;
}

export function readChecklist(value: unknown): ChecklistItem[] {
  if (!Array.isArray(value)) return [];
  return value.filter(isObject).map((item) => ({ id: text(item.id), title: text(item.title), done: flag(item.done) }));
}

export function readTask(raw: Raw, into: Raw = {}): Task {
  base(raw, into);
  into.project = text(raw.project);
  into.client = text(raw.client);
  into.heading = text(raw.heading);
  into.title = text(raw.title);
  into.notes = text(raw.notes);
  into.done = flag(raw.done);
  into.completedAt = instant(raw.completedAt);
  into.dueDate = text(raw.dueDate);
  into.when = text(raw.when);
  into.evening = flag(raw.evening);
  into.checklist = readChecklist(raw.checklist);
  into.tags = texts(raw.tags);
  into.repeat = readRepeatRule(raw.repeat);
  into.reminderAt = instant(raw.reminderAt);
  into.canceled = flag(raw.canceled);
  into.position = num(raw.position);
  into.todayPosition = num(raw.todayPosition);
  into.estimateMin = Math.max(0, int(raw.estimateMin));
  into.attachments = texts(raw.attachments);
  into.clientRef = text(raw.clientRef);
  dropExpand(into);
  return into as unknown as Task;
}

export const READERS: { [C in CollectionName]: (raw: Raw, into?: Raw) => RecordOf[C] } = {
  clients: readClient,
  projects: readProject,
  time_entries: readTimeEntry,
  tasks: readTask,
};

export function normalizeLayoutMode(value: unknown): LayoutMode {
  if (value === "default") return "calendar";
  return value === "calendar" || value === "tasks" || value === "insights" || value === "session" ? value : "";
}

function systemTimezone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";
  } catch {
    return "UTC";
  }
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
    layoutMode: "calendar",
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
