// The session screen's rules and operations: the composer, what the session is about, the
// miscellaneous project and task, and every action of the screen with its error text. The page
// only draws this and dispatches to it.
import { wakeChimes } from "./chime.ts";
import type { FocusSession } from "./focus-session.ts";
import { sameTarget, type Target } from "./picker.ts";
import type { ExpandedProject, Task, TimeEntry } from "./records.ts";
import {
  ASSIGN_FAILED,
  MISC_PROJECT_NAME,
  MISC_TASK_TITLE,
  PAUSE_FAILED,
  RESUME_FAILED,
  START_FAILED,
  STOP_FAILED,
  SWITCH_FAILED,
  type SessionState,
} from "./session-texts.ts";
import type { LocalStore } from "./store.ts";
import { isClosed } from "./task-lists.ts";
import type { SwitchMode } from "./time-entries.ts";
import { startOfLocalDay } from "./timeline.ts";

/** What the session screen composes while idle. */
export interface Composer {
  project: string | null;
  task: string | null;
  /** The saved note (the field may hold more while it is being typed). */
  description: string;
  billable: boolean | null;
  seeded: boolean;
}

export type SessionPrompt = { kind: "assign"; entryId: string; ended: boolean } | null;

/** What the screen draws besides the store's entries. */
export interface SessionView {
  composer: Composer;
  error: string;
  prompt: SessionPrompt;
}

/** What a session is about. */
export interface About extends Target {
  description: string;
}

export function sessionState(running: TimeEntry | null, held: TimeEntry | null): SessionState {
  return running ? "running" : held ? "paused" : "idle";
}

/** Whether picking `next` changes what the session is about. */
export function targetDiffers(current: Target, next: Target): boolean {
  return !sameTarget(current, next);
}

const fold = (text: string) => text.trim().toLocaleLowerCase();

/** The "misc." project (an active one before an archived or done one) and its open "Focus session" task. */
export function findMisc(projects: readonly ExpandedProject[], tasks: Iterable<Task>): { project: ExpandedProject | null; task: Task | null } {
  const named = projects.filter((p) => fold(p.name) === MISC_PROJECT_NAME);
  const project = named.find((p) => !p.archived && p.status === "active") ?? named.find((p) => !p.archived) ?? named[0] ?? null;
  if (!project) return { project: null, task: null };
  for (const task of tasks) {
    if (task.project === project.id && !isClosed(task) && fold(task.title) === fold(MISC_TASK_TITLE)) return { project, task };
  }
  return { project, task: null };
}

/**
 * The miscellaneous project and task, made ready for a session: created when missing (the
 * project in the next colour, not billable), a done project restored and an archived one
 * unarchived.
 */
export function ensureMisc(store: LocalStore): { project: ExpandedProject; task: Task } {
  const projects = store.projects.list({ includeArchived: true });
  const found = findMisc(projects, store.tasks.list());
  let project = found.project;
  if (!project) {
    project = store.projects.create({ name: MISC_PROJECT_NAME, color: (projects.length % 8) + 1, billable: false });
  } else {
    if (project.status === "done") project = store.projects.restore(project.id);
    if (project.archived) project = store.projects.update(project.id, { archived: false });
  }
  const task = found.task ?? store.tasks.create({ title: MISC_TASK_TITLE, project: project.id });
  return { project, task };
}

/** The composer's first values: the latest entry's, or else the first active project. */
export function seedComposer(latest: TimeEntry | null, firstActive: ExpandedProject | null): Pick<Composer, "project" | "task" | "description"> | null {
  if (latest) return { project: latest.project || null, task: latest.task || null, description: latest.description };
  if (firstActive) return { project: firstActive.id, task: null, description: "" };
  return null;
}

/** The billable flag: the current entry's, else the composer's, else the project's, else false. */
export function billableFlag(current: TimeEntry | null, composer: Composer, project: ExpandedProject | null): boolean {
  if (current) return current.billable;
  return composer.billable ?? project?.billable ?? false;
}

/** Seconds today: entries that started today and have ended, plus the running entry's own elapsed time. */
export function todaySeconds(store: LocalStore, now: number): number {
  const from = startOfLocalDay(now);
  const to = new Date(from.getFullYear(), from.getMonth(), from.getDate() + 1);
  let total = 0;
  for (const entry of store.timeEntries.list({ from, to, includeRunning: false })) total += entry.durationSec;
  const running = store.timeEntries.running();
  if (running) total += Math.max(0, Math.round((now - running.start.getTime()) / 1000));
  return total;
}

export interface SessionControlsOptions {
  store: LocalStore;
  focus: FocusSession;
  /** Wakes the audio before a focus block starts, so its chimes can sound. */
  wakeAudio?: () => void;
}

const EMPTY_COMPOSER: Composer = { project: null, task: null, description: "", billable: null, seeded: false };

/**
 * The session screen's state and operations. Lives as long as the page, so the composer and an
 * open prompt survive leaving the screen and coming back.
 */
export class SessionControls {
  private readonly store: LocalStore;
  private readonly focus: FocusSession;
  private readonly wakeAudio: () => void;
  private view: SessionView = { composer: EMPTY_COMPOSER, error: "", prompt: null };
  private listeners = new Set<() => void>();

  constructor(options: SessionControlsOptions) {
    this.store = options.store;
    this.focus = options.focus;
    this.wakeAudio = options.wakeAudio ?? wakeChimes;
    void this.store.ready.then(() => {
      this.settle();
      this.store.subscribe(() => this.settle());
    });
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** The same object until something changes. */
  getView(): SessionView {
    return this.view;
  }

  state(): SessionState {
    const running = this.store.timeEntries.running();
    return sessionState(running, running ? null : this.store.timeEntries.held());
  }

  /** The running entry, else the held one. */
  current(): TimeEntry | null {
    return this.store.timeEntries.running() ?? this.store.timeEntries.held();
  }

  about(): About {
    const current = this.current();
    if (current) return { project: current.project, task: current.task, description: current.description };
    const { composer } = this.view;
    return { project: composer.project ?? "", task: composer.task ?? "", description: composer.description };
  }

  billable(): boolean {
    const about = this.about();
    return billableFlag(this.current(), this.view.composer, this.store.projects.get(about.project));
  }

  /** Start, a preset, or (running) put the session on a plan of `focusMinutes` from now. */
  begin(focusMinutes: number | null = null): void {
    this.attempt(START_FAILED, () => {
      if (focusMinutes !== null && this.store.timeEntries.running()) {
        this.wakeAudio();
        this.focus.planRunning(focusMinutes);
        return;
      }
      const { composer } = this.view;
      if (composer.project || composer.task) {
        this.start(composer.project ?? "", composer.task ?? "", composer.billable, focusMinutes);
        return;
      }
      const misc = ensureMisc(this.store);
      this.setComposer({ project: misc.project.id, task: misc.task.id, billable: null });
      this.start(misc.project.id, misc.task.id, null, focusMinutes);
    });
  }

  pause(): void {
    this.attempt(PAUSE_FAILED, () => {
      const paused = this.store.timeEntries.pause();
      if (paused && !paused.project && !paused.task) this.setPrompt({ kind: "assign", entryId: paused.id, ended: false });
    });
  }

  resume(): void {
    this.attempt(RESUME_FAILED, () => void this.store.timeEntries.resume());
  }

  end(): void {
    this.attempt(STOP_FAILED, () => {
      const current = this.current();
      const ended = this.focus.stop() ?? current;
      if (ended && !ended.project && !ended.task) this.setPrompt({ kind: "assign", entryId: ended.id, ended: true });
    });
  }

  /** Gives the target to the entry and its carry chain; closes the prompt when it worked. */
  assign(entryId: string, target: Target): boolean {
    return this.attempt(ASSIGN_FAILED, () => {
      this.store.timeEntries.assign(entryId, target.project, target.task);
      this.setPrompt(null);
    });
  }

  closePrompt(): void {
    this.setPrompt(null);
  }

  /** Whether picking `target` needs the switch dialog: a session runs and the target differs. */
  needsSwitch(target: Target): boolean {
    return this.store.timeEntries.running() !== null && targetDiffers(this.about(), target);
  }

  /** Idle: pick it; paused: nothing; running: move in place, or switch in one of the three modes. */
  switchTo(target: Target, mode: SwitchMode | null = null): void {
    this.attempt(SWITCH_FAILED, () => {
      const running = this.store.timeEntries.running();
      if (!running) {
        if (!this.store.timeEntries.held()) this.setComposer({ project: target.project || null, task: target.task || null, billable: null });
        return;
      }
      if (!targetDiffers(running, target)) return;
      if (mode) {
        this.focus.switchTo(mode, { project: target.project, task: target.task });
        return;
      }
      const billable = this.store.projects.get(target.project)?.billable ?? false;
      this.store.timeEntries.updateRunning({ project: target.project, task: target.task, billable });
    });
  }

  setDescription(description: string): void {
    this.edit({ description }, () => this.setComposer({ description }));
  }

  setTarget(target: Target): void {
    this.edit({ project: target.project, task: target.task }, () => this.setComposer({ project: target.project || null, task: target.task || null, billable: null }));
  }

  setBillable(billable: boolean): void {
    this.edit({ billable }, () => this.setComposer({ billable }));
  }

  /** Running: change the running entry; idle: the composer; paused: nothing. */
  private edit(changes: { description?: string; project?: string; task?: string; billable?: boolean }, idle: () => void): void {
    const state = this.state();
    if (state === "paused") return;
    if (state === "idle") return idle();
    try {
      this.store.timeEntries.updateRunning(changes);
    } catch (failure) {
      console.error("[session] couldn't change the running entry", failure);
    }
  }

  private start(project: string, task: string, billable: boolean | null, focusMinutes: number | null): void {
    if (focusMinutes !== null) this.wakeAudio();
    this.focus.start(focusMinutes, {
      project,
      task,
      description: this.view.composer.description.trim(),
      ...(billable === null ? {} : { billable }),
    });
  }

  /** Seeds the composer once while idle, and replaces a picked project that is gone. */
  private settle(): void {
    if (this.state() !== "idle") return;
    const { composer } = this.view;
    if (!composer.seeded) {
      const latest = this.store.timeEntries.list({ limit: 1 })[0] ?? null;
      const seed = seedComposer(latest, this.firstActive());
      if (seed) this.setComposer({ ...seed, billable: null, seeded: true });
      return;
    }
    if (composer.project && !this.store.projects.get(composer.project)) {
      this.setComposer({ project: this.firstActive()?.id ?? null, task: null, billable: null });
    }
  }

  private firstActive(): ExpandedProject | null {
    return this.store.projects.list({ selectableOnly: true })[0] ?? null;
  }

  private attempt(errorText: string, run: () => void): boolean {
    this.setError("");
    try {
      run();
      return true;
    } catch (failure) {
      console.error("[session]", errorText, failure);
      this.setError(errorText);
      return false;
    }
  }

  private setComposer(changes: Partial<Composer>): void {
    this.update({ composer: { ...this.view.composer, ...changes } });
  }

  private setPrompt(prompt: SessionPrompt): void {
    this.update({ prompt });
  }

  private setError(error: string): void {
    if (error !== this.view.error) this.update({ error });
  }

  private update(changes: Partial<SessionView>): void {
    this.view = { ...this.view, ...changes };
    for (const listener of [...this.listeners]) listener();
  }
}
