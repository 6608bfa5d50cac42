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

// The longest wait a page timer takes (about 24 days); a later deadline is looked at again then.
const LONGEST_WAIT_MS = 2 ** 31 - 1;

/**
 * A session following a focus plan: blocks of focused work, each followed by a break. The page
 * runs `check` at the moments it has something to do (`runChecks`).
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

  /**
   * When `check` next has something to do: a past time when it is due now, none when nothing
   * comes due until the plan or the entries change.
   */
  nextCheckAt(): number | null {
    const plan = this.plan;
    if (!plan) return null;
    const running = this.entries.running();
    const held = running ? null : this.entries.held();
    if (running) {
      if (this.breakTakenFor === running.id) return null;
      // The block's seconds are rounded: it runs out half a second before its exact end.
      const since = Math.max(plan.from ?? -Infinity, running.start.getTime());
      return since + plan.focusSec * 1000 - 500;
    }
    if (!held) return this.clock.now();
    if (this.settings.breakMode !== "fixed" || held.hold !== "break" || !held.breakUntil || this.resumedFor === held.id) return null;
    return held.breakUntil.getTime() - 499;
  }

  /**
   * Runs `check` at each moment `nextCheckAt` names, planned again whenever the plan or the
   * entries change (`subscribeEntries` hears of the latter): one timer, none while nothing can
   * come due. Returns the function that stops it.
   */
  runChecks(subscribeEntries: (listener: () => void) => () => void): () => void {
    let handle: unknown = null;
    const cancel = () => {
      if (handle !== null) this.clock.clearTimeout(handle);
      handle = null;
    };
    const plan = (afterCheck: boolean) => {
      cancel();
      const at = this.nextCheckAt();
      if (at === null) return;
      const now = this.clock.now();
      // Due yet left as it was (a moment at the edge of a second): look again in a second, not at once.
      const wait = at > now ? at - now : afterCheck ? 1000 : 0;
      handle = this.clock.setTimeout(() => {
        handle = null;
        this.check();
        plan(true);
      }, Math.min(wait, LONGEST_WAIT_MS));
    };
    const stopPlan = this.subscribe(() => plan(false));
    const stopEntries = subscribeEntries(() => plan(false));
    plan(false);
    return () => {
      stopPlan();
      stopEntries();
      cancel();
    };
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
