// Local mode: the menu bar mirrors this page's store, and its timer commands are applied here.
import type { ExpandedTimeEntry, LocalStore } from "@wrenfield/domain";
import { desktopListen } from "./bridge.ts";
import { desktopTimerReport } from "./commands.ts";
import type { MirrorEntry, MirrorProject, TimerCommand, TimerReport } from "./contract.ts";

export const REPORT_DELAY_MS = 100;

export interface ModeSource {
  getSnapshot(): { mode: "local" | "account" };
  subscribe(listener: () => void): () => void;
}

const iso = (date: Date | null) => (date ? date.toISOString() : null);

export function mirrorEntry(store: LocalStore, entry: ExpandedTimeEntry): MirrorEntry {
  const project = entry.expand?.project ?? null;
  return {
    id: entry.id,
    description: entry.description,
    start: entry.start.toISOString(),
    end: iso(entry.end),
    projectId: entry.project,
    projectName: project?.name ?? "",
    projectColor: project ? project.color : 1,
    clientName: project?.expand?.client?.name ?? "",
    taskTitle: entry.task ? (store.tasks.get(entry.task)?.title ?? "") : "",
    hold: entry.hold,
    breakUntil: iso(entry.breakUntil),
    carriedSec: entry.carriedSec,
  };
}

export function buildReport(store: LocalStore, mode: "local" | "account"): TimerReport {
  const running = store.timeEntries.running();
  const held = running ? null : store.timeEntries.held();
  const projects: MirrorProject[] = store.projects.list({ selectableOnly: true }).map((project) => ({
    id: project.id,
    name: project.name,
    color: project.color,
    clientName: project.expand?.client?.name ?? "",
  }));
  return {
    mode,
    entry: running ? mirrorEntry(store, running) : null,
    held: held ? mirrorEntry(store, held) : null,
    projects,
  };
}

/** Reports the timer 100 ms after the last change of the store or of the sync state. */
export function startTimerReports(store: LocalStore, sync: ModeSource): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let stopped = false;
  const schedule = () => {
    if (stopped) return;
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      const report = buildReport(store, sync.getSnapshot().mode);
      // A lost report is made good by the next change.
      desktopTimerReport(report).catch(() => undefined);
    }, REPORT_DELAY_MS);
  };
  const stopStore = store.subscribe(schedule);
  const stopSync = sync.subscribe(schedule);
  void store.ready.then(schedule);
  return () => {
    stopped = true;
    if (timer !== null) clearTimeout(timer);
    stopStore();
    stopSync();
  };
}

export function applyTimerCommand(store: LocalStore, command: TimerCommand): void {
  const entries = store.timeEntries;
  switch (command.action) {
    case "start":
      try {
        entries.switchTo(command.mode, { project: command.projectId, description: command.description ?? "" });
      } catch (error) {
        console.error("[desktop] start failed", error);
      }
      return;
    case "stop":
      entries.stop();
      return;
    case "pause":
      entries.pause();
      return;
    case "break":
      try {
        entries.takeBreak(command.minutes);
      } catch (error) {
        console.error("[desktop] break failed", error);
      }
      return;
    case "resume":
      try {
        entries.resume();
      } catch (error) {
        console.error("[desktop] resume failed", error);
      }
      return;
    case "discard":
      try {
        entries.discardAway(command.entryId, new Date(command.since), command.then);
      } catch (error) {
        console.error("[desktop] discard failed", error);
      }
      return;
  }
}

export function listenForTimerCommands(store: LocalStore): Promise<() => void> {
  return desktopListen<TimerCommand>("desktop-timer-command", (command) => {
    void store.ready.then(() => applyTimerCommand(store, command));
  });
}
