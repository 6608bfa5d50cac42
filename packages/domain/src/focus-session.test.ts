import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ChimeKind } from "./chime.ts";
import { PLAN_KEY, readPlan, sessionStatus, type PlanStorage } from "./focus-plan.ts";
import { FocusSession } from "./focus-session.ts";
import type { TimeEntry } from "./records.ts";
import { advanceMinutes, loadedStore, useClockAt } from "./test-helpers.ts";

beforeEach(() => useClockAt(new Date(2025, 2, 10, 9, 0)));
afterEach(() => vi.useRealTimers());

class MapStorage implements PlanStorage {
  readonly items = new Map<string, string>();
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    this.items.set(key, value);
  }
  removeItem(key: string) {
    this.items.delete(key);
  }
}

async function focusSession(storage = new MapStorage()) {
  const { store } = await loadedStore();
  const chimes: ChimeKind[] = [];
  const session = new FocusSession({ entries: store.timeEntries, storage, chime: (kind) => chimes.push(kind) });
  /** Runs the one-second check over `minutes`. */
  const run = (minutes: number) => {
    for (let s = 0; s < minutes * 60; s++) {
      vi.setSystemTime(Date.now() + 1000);
      session.check();
    }
  };
  return { store, session, chimes, storage, run };
}

describe("the check", () => {
  it("takes a fixed break when the block runs out, then resumes with the session's seconds", async () => {
    const { store, session, chimes, run } = await focusSession();
    session.start(30, { description: "deep work" });
    run(30);
    expect(chimes).toEqual(["break"]);
    expect(store.timeEntries.running()).toBeNull();
    expect(store.timeEntries.held()).toMatchObject({ hold: "break", durationSec: 1800 });
    expect(session.getPlan()).toMatchObject({ completed: 1, from: null });
    run(15);
    expect(chimes).toEqual(["break", "focus"]);
    expect(store.timeEntries.running()).toMatchObject({ carriedSec: 1800, description: "deep work" });
    run(5);
    expect(chimes).toEqual(["break", "focus"]);
  });

  it("pauses in manual mode and never resumes by itself", async () => {
    const { store, session, chimes, run } = await focusSession();
    session.setSettings({ breakMode: "manual" });
    session.start(45, {});
    run(60);
    expect(chimes).toEqual(["break"]);
    expect(store.timeEntries.held()!.hold).toBe("pause");
    expect(store.timeEntries.running()).toBeNull();
  });

  it("a page reopened 10 minutes after a fixed break ended chimes but stays held", async () => {
    const storage = new MapStorage();
    const first = await focusSession(storage);
    first.session.start(30, {});
    first.run(30);
    advanceMinutes(25);
    const { store } = first;
    const reopened = new FocusSession({ entries: store.timeEntries, storage, chime: (kind) => first.chimes.push(kind) });
    reopened.check();
    reopened.check();
    expect(first.chimes).toEqual(["break", "focus"]);
    expect(store.timeEntries.running()).toBeNull();
    expect(reopened.snapshot()).toMatchObject({ status: "Break's over", turnLine: "Break over by 00:10:00", turnDue: true });
  });

  it("a plan put on a running session counts its first block from now", async () => {
    const { session, run } = await focusSession();
    session.start(null, {});
    run(20);
    session.planRunning(30);
    expect(session.snapshot()).toMatchObject({ focusLeft: 1800, status: "In session · 30 min focus", turnLine: "00:30:00 until the break" });
    run(10);
    expect(session.snapshot().focusLeft).toBe(1200);
    expect(session.snapshot().progress).toBeCloseTo(1 / 3);
  });

  it("clears the plan on stop and when the session is gone", async () => {
    const { store, session, storage } = await focusSession();
    session.start(30, {});
    session.stop();
    expect(storage.items.has(PLAN_KEY)).toBe(false);
    session.start(30, {});
    store.timeEntries.remove(store.timeEntries.running()!.id);
    session.check();
    expect(session.getPlan()).toBeNull();
  });

  it("keeps the plan only when switching with carry", async () => {
    const { session } = await focusSession();
    session.start(30, {});
    session.switchTo("carry", {});
    expect(session.getPlan()).not.toBeNull();
    session.switchTo("new", {});
    expect(session.getPlan()).toBeNull();
  });
});

describe("the checks' timer", () => {
  /** A session whose own timers are counted apart from the store's. */
  async function timedSession() {
    const { store } = await loadedStore();
    const chimes: ChimeKind[] = [];
    const pending = new Set<unknown>();
    const clock = {
      now: () => Date.now(),
      setTimeout(callback: () => void, ms: number) {
        const handle: unknown = setTimeout(() => {
          pending.delete(handle);
          callback();
        }, ms);
        pending.add(handle);
        return handle;
      },
      clearTimeout(handle: unknown) {
        pending.delete(handle);
        clearTimeout(handle as ReturnType<typeof setTimeout>);
      },
    };
    const session = new FocusSession({ entries: store.timeEntries, storage: new MapStorage(), clock, chime: (kind) => chimes.push(kind) });
    const stop = session.runChecks((listener) => store.subscribe(() => listener()));
    return { store, session, chimes, pending, stop };
  }

  it("fires at the block's end and the break's end, and waits for nothing without a plan", async () => {
    const { store, session, chimes, pending, stop } = await timedSession();
    session.start(null, {});
    expect(pending.size).toBe(0);
    session.planRunning(30);
    expect(pending.size).toBe(1);
    vi.advanceTimersByTime(30 * 60_000 - 501);
    expect(chimes).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(chimes).toEqual(["break"]);
    expect(store.timeEntries.held()).toMatchObject({ hold: "break" });
    vi.advanceTimersByTime(15 * 60_000);
    expect(chimes).toEqual(["break", "focus"]);
    expect(store.timeEntries.running()).not.toBeNull();
    session.stop();
    expect(pending.size).toBe(0);
    stop();
  });

  it("a manual pause leaves no timer, and stopping the checks cancels the pending one", async () => {
    const { store, session, chimes, pending, stop } = await timedSession();
    session.setSettings({ breakMode: "manual" });
    session.start(45, {});
    vi.advanceTimersByTime(45 * 60_000);
    expect(chimes).toEqual(["break"]);
    expect(pending.size).toBe(0);
    store.timeEntries.resume();
    expect(pending.size).toBe(1);
    stop();
    expect(pending.size).toBe(0);
  });
});

describe("stored plan", () => {
  it.each([
    ["not json", null],
    [JSON.stringify({ focusSec: 1800 }), null],
    [JSON.stringify({ focusSec: 1800, breakSec: 900 }), { focusSec: 1800, breakSec: 900, completed: 0, from: null }],
  ])("%s", (text, plan) => {
    const storage = new MapStorage();
    storage.setItem(PLAN_KEY, text);
    expect(readPlan(storage)).toEqual(plan);
  });
});

describe("status texts", () => {
  const entry = (fields: Partial<TimeEntry>) => ({ hold: "", breakUntil: null, end: null, ...fields }) as TimeEntry;
  const plan = { focusSec: 2700, breakSec: 900, completed: 0, from: null };
  it.each([
    [entry({}), null, plan, null, -3, "In session · 45 min focus", "Time for a break"],
    [entry({}), null, null, null, null, "In session", null],
    [null, entry({ hold: "break" }), null, 61, null, "On break", "Break · 00:01:01 left"],
    [null, entry({ hold: "pause" }), plan, null, null, "On break", null],
    [null, entry({ hold: "break" }), null, 0, null, "Break's over", "Break over by 00:00:00"],
    [null, entry({ hold: "pause" }), null, null, null, "Paused", null],
    [null, null, null, null, null, "Ready", null],
  ])("%#", (running, held, p, rest, focus, status, turnLine) => {
    expect(sessionStatus(running, held, p, rest, focus)).toEqual({ status, turnLine });
  });
});
