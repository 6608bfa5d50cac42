// The shared fixtures must fit the page's types exactly: a renamed or retyped key fails here.
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import type {
  Activity,
  ClaudeCodeStatus,
  DesktopSettings,
  StatePayload,
  TimeEntry,
  TimerCommand,
  TimerReport,
  WindowSession,
} from "./contract.ts";

const fixture = (name: string): unknown =>
  JSON.parse(readFileSync(new URL(`../../../../tests/contract/${name}.json`, import.meta.url), "utf8"));

const typed = {
  StatePayload: fixture("StatePayload") as StatePayload,
  TimeEntry: fixture("TimeEntry") as TimeEntry,
  TimerReport: fixture("TimerReport") as TimerReport,
  WindowSession: fixture("WindowSession") as WindowSession,
  TimerCommand: fixture("TimerCommand") as TimerCommand[],
  DesktopSettings: fixture("DesktopSettings") as DesktopSettings,
  Activity: fixture("Activity") as Activity,
  ClaudeCodeStatus: fixture("ClaudeCodeStatus") as ClaudeCodeStatus,
};

describe("contract fixtures", () => {
  it("carry exactly the keys the page's types name", () => {
    const keys = (value: object) => Object.keys(value);
    const entryKeys = ["id", "project", "description", "start", "end", "projectName", "projectColor", "clientName", "taskTitle", "hold", "breakUntil", "carriedSec"];
    expect(keys(typed.TimeEntry)).toEqual(entryKeys);
    expect(keys(typed.StatePayload.entry!)).toEqual(entryKeys);
    expect(keys(typed.TimerReport)).toEqual(["mode", "entry", "held", "projects"]);
    expect(keys(typed.TimerReport.held!)).toEqual(["id", "description", "start", "end", "projectId", "projectName", "projectColor", "clientName", "taskTitle", "hold", "breakUntil", "carriedSec"]);
    expect(keys(typed.TimerReport.projects[0]!)).toEqual(["id", "name", "color", "clientName"]);
    expect(keys(typed.DesktopSettings)).toEqual(["menuBar", "openAtLogin", "serverUrl", "version"]);
    expect(typed.TimerCommand.map((command) => command.action)).toEqual(["start", "start", "stop", "pause", "break", "resume"]);
    expect(keys(typed.WindowSession.record)).toEqual(["collectionName", "email", "id"]);
    expect(keys(typed.Activity.blocks[0]!)).toEqual(["id", "op", "repoKey", "repoName", "projectId", "start", "end", "description", "previousDescription", "prompts"]);
    expect(keys(typed.ClaudeCodeStatus)).toEqual(["enabled", "mergeGapMin", "projectsDir", "projectsDirFound", "folders", "repos"]);
  });
});
