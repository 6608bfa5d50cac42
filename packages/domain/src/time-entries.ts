import { fail } from "./errors.ts";
import { instant } from "./fields.ts";
import { isRecordId, newId } from "./ids.ts";
import { checkDescription } from "./names.ts";
import { readHold, type ExpandedTimeEntry, type Hold, type TimeEntry } from "./records.ts";
import type { StoreCore } from "./store-core.ts";

export const PROJECT_NOT_FOUND = "Project not found.";
export const PROJECT_ARCHIVED = "That project is archived.";
export const BREAK_NEEDS_LENGTH = "A break needs a length.";
export const ENTRY_EXISTS = "An entry with this id already exists.";
export const ENTRY_NOT_FOUND = "Entry not found.";

/** A held entry stops counting as held this long after it ended. */
export const HELD_LIMIT_MS = 12 * 3600 * 1000;

export type SwitchMode = "restart" | "carry" | "new";

/** What follows time away from the desk that is discarded: the session goes on, or it ends. */
export type AfterAway = "continue" | "stop";

export interface StartInput {
  project?: string;
  task?: string;
  description?: string;
  billable?: boolean;
  rate?: number;
  start?: Date;
  carriedSec?: number;
}

export interface StartResult {
  entry: ExpandedTimeEntry;
  stopped: TimeEntry[];
}

export interface CreateInput {
  /** Kept when it has the form of a record id (15 characters of a to z and 0 to 9). */
  id?: string;
  project?: string;
  task?: string;
  description?: string;
  start: Date;
  end?: Date | null;
  billable?: boolean;
  rate?: number;
  source?: string;
  clientRef?: string;
}

export type EntryChanges = Partial<Omit<TimeEntry, "id" | "created" | "updated" | "owner" | "durationSec">>;

export interface RunningChanges {
  description?: string;
  billable?: boolean;
  start?: Date;
  project?: string;
  task?: string;
}

export interface EntryFilters {
  /** Running entries are included unless this is false. */
  includeRunning?: boolean;
  project?: string;
  /** Entries that start at or after this instant. */
  from?: Date;
  /** Entries that start before this instant. */
  to?: Date;
  offset?: number;
  limit?: number;
  /** The list's order; by default oldest first when a range is given and newest first otherwise. */
  order?: "oldest" | "newest";
}

/** Seconds from start to end, rounded and never negative; 0 while running. */
export function durationOf(start: Date, end: Date | null): number {
  if (!end) return 0;
  return Math.max(0, Math.round((end.getTime() - start.getTime()) / 1000));
}

/** The seconds of the whole session up to this entry's end, or up to `now` while it runs. */
export function sessionSeconds(entry: TimeEntry, now: Date | number): number {
  const end = entry.end ? entry.end.getTime() : new Date(now).getTime();
  return entry.carriedSec + Math.max(0, Math.round((end - entry.start.getTime()) / 1000));
}

export class TimeEntries {
  constructor(private readonly core: StoreCore) {}

  /** The running entry, or none. Cheap enough to call every second. */
  running(): ExpandedTimeEntry | null {
    const entry = this.runningRecord();
    return entry ? this.core.expandEntry(entry) : null;
  }

  /**
   * The entry a session was paused or put on a break with: the latest-ended held entry, while
   * nothing runs and for 12 hours after its end. Cheap enough to call every second.
   */
  held(): ExpandedTimeEntry | null {
    if (this.core.entryIndex.running.size > 0) return null;
    let latest: TimeEntry | null = null;
    for (const entry of this.core.entryIndex.holding.values()) {
      if (!latest || entry.end!.getTime() > latest.end!.getTime()) latest = entry;
    }
    if (!latest || this.core.clock.now() - latest.end!.getTime() > HELD_LIMIT_MS) return null;
    return this.core.expandEntry(latest);
  }

  get(id: string): ExpandedTimeEntry | null {
    const entry = this.core.timeEntries.get(id);
    return entry ? this.core.expandEntry(entry) : null;
  }

  start(input: StartInput = {}): StartResult {
    if (input.description !== undefined) checkDescription(input.description);
    return this.begin(input);
  }

  /** Starts without checking the description: a resumed session keeps the one it had. */
  private begin(input: StartInput): StartResult {
    if (input.project) this.checkStartable(input.project);
    return this.core.change(() => {
      const now = this.core.now();
      const start = input.start ?? now;
      const stopped = this.stopAll(new Date(Math.min(start.getTime(), now.getTime())));
      this.clearHolds();
      const project = input.project ?? "";
      const entry: TimeEntry = {
        id: newId(),
        created: now,
        updated: now,
        owner: "",
        project,
        task: input.task ?? "",
        description: input.description ?? "",
        start,
        end: null,
        durationSec: 0,
        billable: input.billable ?? this.core.projects.get(project)?.billable ?? false,
        rate: this.rateFor(project, input.rate),
        invoiced: false,
        invoice: "",
        source: this.core.source,
        clientRef: "",
        hold: "",
        breakUntil: null,
        carriedSec: Math.max(0, Math.round(input.carriedSec ?? 0)),
      };
      this.core.create("time_entries", entry);
      return { entry: this.core.expandEntry(entry), stopped };
    });
  }

  /**
   * Starts a session from the switch dialog or a relayed start while `running` may run.
   * "restart" deletes the running entry, "carry" carries its session seconds, "new" starts afresh.
   * Without a description the running entry's is kept ("restart", "carry") or none is used ("new").
   */
  switchTo(mode: SwitchMode | undefined, input: StartInput): StartResult {
    const current = this.runningRecord();
    if (!current || !mode) return this.start(input);
    if (input.description !== undefined) checkDescription(input.description);
    if (input.project) this.checkStartable(input.project);
    return this.core.change(() => {
      const description = input.description ?? (mode === "new" ? "" : current.description);
      if (mode === "restart") this.remove(current.id);
      const carriedSec = mode === "carry" ? sessionSeconds(current, this.core.clock.now()) : input.carriedSec;
      return this.begin({ ...input, description, carriedSec });
    });
  }

  /** Stops the running entry at `end` (now when none) and clears every hold. */
  stop(end?: Date): TimeEntry | null {
    return this.core.change(() => {
      const stopped = this.stopAll(end ?? this.core.now());
      this.clearHolds();
      return stopped[0] ?? null;
    });
  }

  pause(): TimeEntry | null {
    if (!this.runningRecord()) return null;
    return this.core.change(() => {
      this.clearHolds();
      return this.stopAll(this.core.now(), "pause", null)[0] ?? null;
    });
  }

  takeBreak(minutes: number): TimeEntry | null {
    if (!(typeof minutes === "number" && minutes > 0)) fail(BREAK_NEEDS_LENGTH);
    if (!this.runningRecord()) return null;
    return this.core.change(() => {
      const now = this.core.now();
      this.clearHolds();
      return this.stopAll(now, "break", new Date(now.getTime() + minutes * 60_000))[0] ?? null;
    });
  }

  /** Starts the next entry of the held session, carrying its seconds; none when nothing is held. */
  resume(): ExpandedTimeEntry | null {
    const held = this.held();
    if (!held) return null;
    return this.begin({
      project: held.project,
      task: held.task,
      description: held.description,
      billable: held.billable,
      rate: held.rate,
      carriedSec: held.carriedSec + held.durationSec,
    }).entry;
  }

  /**
   * Discards time away from the desk: the running entry `entryId` ends where the time away began
   * (never before its start, never after now) and, with "continue", the session goes on in a new
   * entry on the same project, task and description that carries its seconds, as a resume does.
   * Nothing changes when that entry no longer runs. Answers the new running entry, if any.
   */
  discardAway(entryId: string, since: Date, then: AfterAway): ExpandedTimeEntry | null {
    const running = this.runningRecord();
    if (!running || running.id !== entryId || Number.isNaN(since.getTime())) return null;
    if (then === "continue" && running.project) this.checkStartable(running.project);
    return this.core.change(() => {
      const ended = this.stop(new Date(Math.min(since.getTime(), this.core.clock.now())))!;
      if (then === "stop") return null;
      return this.start({
        project: ended.project,
        task: ended.task,
        description: ended.description,
        billable: ended.billable,
        rate: ended.rate,
        carriedSec: ended.carriedSec + ended.durationSec,
      }).entry;
    });
  }

  create(input: CreateInput): ExpandedTimeEntry {
    const id = isRecordId(input.id) ? input.id : newId();
    if (this.core.timeEntries.has(id)) fail(ENTRY_EXISTS);
    if (input.description !== undefined) checkDescription(input.description);
    const start = instant(input.start) ?? this.core.now();
    const end = input.end ? instant(input.end) : null;
    const project = input.project ?? "";
    return this.core.change(() => {
      const now = this.core.now();
      if (end === null) {
        this.stopAll(start);
        this.clearHolds();
      }
      const entry: TimeEntry = {
        id,
        created: now,
        updated: now,
        owner: "",
        project,
        task: input.task ?? "",
        description: input.description ?? "",
        start,
        end,
        durationSec: durationOf(start, end),
        billable: input.billable ?? this.core.projects.get(project)?.billable ?? true,
        rate: this.rateFor(project, input.rate),
        invoiced: false,
        invoice: "",
        source: input.source || this.core.source,
        clientRef: input.clientRef ?? "",
        hold: "",
        breakUntil: null,
        carriedSec: 0,
      };
      this.core.create("time_entries", entry);
      return this.core.expandEntry(entry);
    });
  }

  update(id: string, changes: EntryChanges): ExpandedTimeEntry {
    const old = this.core.timeEntries.get(id) ?? fail(ENTRY_NOT_FOUND);
    if (changes.description !== undefined && changes.description !== old.description) checkDescription(changes.description);
    const next: TimeEntry = { ...old, ...pickChanges(changes), updated: this.core.now() };
    next.durationSec = durationOf(next.start, next.end);
    return this.core.change(() => {
      if (old.end !== null && next.end === null) this.stopAll(this.core.now(), "", null, id);
      this.core.update("time_entries", old, next);
      return this.core.expandEntry(next);
    });
  }

  remove(id: string): void {
    if (!this.core.timeEntries.has(id)) fail(ENTRY_NOT_FOUND);
    this.core.change(() => this.core.remove("time_entries", id));
  }

  /**
   * Gives a project and task to an entry and to the earlier entries of its session that have
   * neither, with the project's billing and rate when a project is given.
   */
  assign(id: string, project: string, task: string): ExpandedTimeEntry[] {
    const entry = this.core.timeEntries.get(id) ?? fail(ENTRY_NOT_FOUND);
    const target = project ? (this.core.projects.get(project) ?? fail(PROJECT_NOT_FOUND)) : null;
    const chain = this.carryChain(entry).filter((e) => e.id === id || (!e.project && !e.task));
    return this.core.change(() =>
      chain.map((e) =>
        this.update(e.id, {
          project,
          task,
          ...(target ? { billable: target.billable, rate: this.rateFor(project) } : {}),
        }),
      ),
    );
  }

  /** The entries of the session that ends with `entry`, oldest first. */
  carryChain(entry: TimeEntry): TimeEntry[] {
    const chain = [entry];
    const used = new Set([entry.id]);
    let current = entry;
    while (current.carriedSec > 0) {
      const latestEnd = current.start.getTime() + 1000;
      let previous: TimeEntry | null = null;
      for (const candidate of this.core.timeEntries.values()) {
        if (candidate.end === null || used.has(candidate.id)) continue;
        if (candidate.end.getTime() > latestEnd) continue;
        if (Math.abs(candidate.carriedSec + candidate.durationSec - current.carriedSec) > 1) continue;
        if (!previous || candidate.end.getTime() > previous.end!.getTime()) previous = candidate;
      }
      if (!previous) break;
      chain.unshift(previous);
      used.add(previous.id);
      current = previous;
    }
    return chain;
  }

  updateRunning(changes: RunningChanges): ExpandedTimeEntry | null {
    const entry = this.runningRecord();
    if (!entry) return null;
    const next: EntryChanges = {};
    if (changes.description !== undefined) next.description = changes.description;
    if (changes.billable !== undefined) next.billable = changes.billable;
    if (changes.start !== undefined) next.start = changes.start;
    if (changes.project !== undefined && changes.project !== entry.project) {
      if (changes.project && !this.core.projects.has(changes.project)) fail(PROJECT_NOT_FOUND);
      next.project = changes.project;
      next.rate = this.rateFor(changes.project);
      const task = entry.task ? this.core.tasks.get(entry.task) : undefined;
      if (changes.task === undefined && task && task.project !== changes.project) next.task = "";
    }
    if (changes.task !== undefined) next.task = changes.task;
    return this.update(entry.id, next);
  }

  /** Entries by start: oldest first when a range is given, newest first otherwise, unless an order is asked for. */
  list(filters: EntryFilters = {}): ExpandedTimeEntry[] {
    const offset = Math.max(0, filters.offset ?? 0);
    const end = filters.limit === undefined ? Infinity : offset + Math.max(0, filters.limit);
    return this.matching(filters, end)
      .slice(offset, end)
      .map((entry) => this.core.expandEntry(entry));
  }

  /**
   * Every entry without `expand`, oldest start first, for views that index them all at once. The
   * list changes in place with the store: copy it to keep it.
   */
  byStart(): readonly TimeEntry[] {
    return this.core.entryIndex.byStart();
  }

  count(filters: EntryFilters = {}): number {
    const matches = this.matching(filters);
    const offset = Math.max(0, filters.offset ?? 0);
    const available = Math.max(0, matches.length - offset);
    return filters.limit === undefined ? available : Math.min(available, Math.max(0, filters.limit));
  }

  /** The rate of a new entry: the given one, else the project's, else its client's, else the profile's. */
  rateFor(projectId: string, given?: number): number {
    if (given !== undefined) return given;
    const project = projectId ? this.core.projects.get(projectId) : undefined;
    if (project && project.rate !== 0) return project.rate;
    const client = project?.client ? this.core.clients.get(project.client) : undefined;
    if (client && client.defaultRate !== 0) return client.defaultRate;
    return this.core.profile.defaultRate;
  }

  private runningRecord(): TimeEntry | null {
    let latest: TimeEntry | null = null;
    for (const entry of this.core.entryIndex.running.values()) {
      if (!latest || entry.start.getTime() > latest.start.getTime()) latest = entry;
    }
    return latest;
  }

  private checkStartable(projectId: string): void {
    const project = this.core.projects.get(projectId) ?? fail(PROJECT_NOT_FOUND);
    if (project.archived) fail(PROJECT_ARCHIVED);
  }

  /** Ends every running entry (except `keep`) at `at`, or at its own start when `at` lies before it. */
  private stopAll(at: Date, hold: Hold = "", breakUntil: Date | null = null, keep?: string): TimeEntry[] {
    const stopped: TimeEntry[] = [];
    const now = this.core.now();
    for (const entry of [...this.core.entryIndex.running.values()]) {
      if (entry.id === keep) continue;
      const end = at.getTime() < entry.start.getTime() ? entry.start : at;
      const next: TimeEntry = { ...entry, end, durationSec: durationOf(entry.start, end), updated: now };
      if (hold) {
        next.hold = hold;
        next.breakUntil = breakUntil;
      }
      this.core.timeEntries.put(next);
      this.core.touch("time_entries");
      const data: Record<string, unknown> = { end, durationSec: next.durationSec };
      if (hold) Object.assign(data, { hold, breakUntil });
      this.core.queue("time_entries", entry.id, "update", data);
      stopped.push(next);
    }
    return stopped;
  }

  private clearHolds(): void {
    const now = this.core.now();
    for (const entry of [...this.core.entryIndex.holding.values()]) {
      this.core.timeEntries.put({ ...entry, hold: "", breakUntil: null, updated: now });
      this.core.touch("time_entries");
      this.core.queue("time_entries", entry.id, "update", { hold: "", breakUntil: null });
    }
  }

  /** The entries the filters select, in list order, stopping once `cap` are found. */
  private matching(filters: EntryFilters, cap = Infinity): TimeEntry[] {
    const index = this.core.entryIndex;
    const sorted = index.byStart();
    const ranged = filters.from !== undefined || filters.to !== undefined;
    const first = filters.from ? index.firstAtOrAfter(filters.from.getTime()) : 0;
    const last = filters.to ? index.firstAtOrAfter(filters.to.getTime()) : sorted.length;
    const keep = (entry: TimeEntry) =>
      (filters.includeRunning !== false || entry.end !== null) &&
      (filters.project === undefined || entry.project === filters.project);
    const matches: TimeEntry[] = [];
    if (filters.order === undefined ? ranged : filters.order === "oldest") {
      for (let i = first; i < last && matches.length < cap; i++) if (keep(sorted[i]!)) matches.push(sorted[i]!);
    } else {
      for (let i = last - 1; i >= first && matches.length < cap; i--) if (keep(sorted[i]!)) matches.push(sorted[i]!);
    }
    return matches;
  }
}

function pickChanges(changes: EntryChanges): Partial<TimeEntry> {
  const picked: Partial<TimeEntry> = { ...changes };
  delete (picked as Record<string, unknown>).id;
  delete (picked as Record<string, unknown>).expand;
  if (changes.start !== undefined) picked.start = instant(changes.start) ?? new Date(0);
  if (changes.end !== undefined) picked.end = instant(changes.end);
  if (changes.breakUntil !== undefined) picked.breakUntil = instant(changes.breakUntil);
  if (changes.hold !== undefined) picked.hold = readHold(changes.hold);
  if (changes.carriedSec !== undefined) picked.carriedSec = Math.max(0, Math.round(changes.carriedSec));
  return picked;
}
