import { playChime, type ChimeKind } from "./chime.ts";
import { systemClock, type Clock } from "./clock.ts";
import {
  breakLeft,
  focusLeft,
  focusProgress,
  focusTurn,
  newPlan,
  readFocusSettings,
  readPlan,
  sessionStatus,
  turnDue,
  writeFocusSettings,
  writePlan,
  type FocusPlan,
  type FocusSettings,
  type PlanStorage,
  type SessionStatus,
} from "./focus-plan.ts";
import type { ExpandedTimeEntry, TimeEntry } from "./records.ts";
import type { StartInput, StartResult, SwitchMode, TimeEntries } from "./time-entries.ts";

export interface FocusSessionOptions {
  /** The store's time-entry operations. */
  entries: TimeEntries;
  /** Where the plan and the settings are kept; the page's local storage by default. */
  storage?: PlanStorage | null;
  clock?: Clock;
  chime?: (kind: ChimeKind) => void;
}

export interface FocusSnapshot extends SessionStatus {
  running: ExpandedTimeEntry | null;
  held: ExpandedTimeEntry | null;
  plan: FocusPlan | null;
  focusLeft: number | null;
  breakLeft: number | null;
  turnDue: boolean;
  progress: number;
}

function pageStorage(): PlanStorage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/**
 * A session following a focus plan: blocks of focused work, each followed by a break. The page
 * calls `check` every second while a plan exists and an entry runs or is on a break.
 */
export class FocusSession {
  private readonly entries: TimeEntries;
  private readonly storage: PlanStorage | null;
  private readonly clock: Clock;
  private readonly chime: (kind: ChimeKind) => void;
  private plan: FocusPlan | null;
  private settings: FocusSettings;
  // The check acts once per entry, however often it runs while the entry stays the same.
  private breakTakenFor: string | null = null;
  private resumedFor: string | null = null;
  private listeners = new Set<() => void>();

  constructor(options: FocusSessionOptions) {
    this.entries = options.entries;
    this.storage = options.storage === undefined ? pageStorage() : options.storage;
    this.clock = options.clock ?? systemClock;
    this.chime = options.chime ?? ((kind) => playChime(kind));
    this.plan = readPlan(this.storage);
    this.settings = readFocusSettings(this.storage);
  }

  /** The listener hears of every change of the plan or the settings; returns the function that stops it. */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  getPlan(): FocusPlan | null {
    return this.plan;
  }

  setPlan(plan: FocusPlan | null): void {
    if (plan === null && this.plan === null) return;
    this.plan = plan;
    writePlan(this.storage, plan);
    this.notify();
  }

  getSettings(): FocusSettings {
    return this.settings;
  }

  setSettings(settings: FocusSettings): void {
    this.settings = { breakMode: settings.breakMode === "manual" ? "manual" : "fixed" };
    writeFocusSettings(this.storage, this.settings);
    this.notify();
  }

  /** Starts an entry, on a plan of `focusMinutes` when given; the first block counts from its start. */
  start(focusMinutes: number | null, input: StartInput): StartResult {
    this.setPlan(null);
    const result = this.entries.start(input);
    if (focusMinutes !== null) this.setPlan(newPlan(focusMinutes, null));
    return result;
  }

  /** Puts the running session on a plan whose first block counts from now. */
  planRunning(focusMinutes: number): void {
    this.setPlan(newPlan(focusMinutes, this.clock.now()));
  }

  /** Switches sessions; only a carried session keeps its plan. */
  switchTo(mode: SwitchMode, input: StartInput): StartResult {
    const result = this.entries.switchTo(mode, input);
    if (mode !== "carry") this.setPlan(null);
    return result;
  }

  /** Ends the session; gives the entry it stopped, if one ran. */
  stop(): TimeEntry | null {
    const stopped = this.entries.stop();
    this.setPlan(null);
    return stopped;
  }

  /** Moves the session along: a break (or pause) when the block runs out, the next block after a fixed break. */
  check(): void {
    const plan = this.plan;
    if (!plan) return;
    const running = this.entries.running();
    const held = this.entries.held();
    if (!running && !held) {
      this.setPlan(null);
      return;
    }
    const turn = focusTurn(plan, this.settings, running, held, this.clock.now());
    if (!turn) return;
    if (turn.kind === "break" || turn.kind === "pause") {
      if (!running || this.breakTakenFor === running.id) return;
      this.breakTakenFor = running.id;
      this.chime("break");
      this.setPlan({ ...plan, completed: plan.completed + 1, from: null });
      try {
        if (turn.kind === "break") this.entries.takeBreak(turn.minutes);
        else this.entries.pause();
      } catch {
        // The user can still end the block by hand.
      }
      return;
    }
    if (!held || this.resumedFor === held.id) return;
    this.resumedFor = held.id;
    this.chime("focus");
    if (turn.kind === "resume") {
      try {
        this.entries.resume();
      } catch {
        // The session stays held; the user can resume by hand.
      }
    }
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener();
  }

  /** Everything the session screen shows. */
  snapshot(): FocusSnapshot {
    const now = this.clock.now();
    const running = this.entries.running();
    const held = running ? null : this.entries.held();
    const focus = focusLeft(this.plan, running, now);
    const rest = breakLeft(held, now);
    return {
      ...sessionStatus(running, held, this.plan, rest, focus),
      running,
      held,
      plan: this.plan,
      focusLeft: focus,
      breakLeft: rest,
      turnDue: turnDue(rest, focus),
      progress: focusProgress(this.plan, focus),
    };
  }
}
