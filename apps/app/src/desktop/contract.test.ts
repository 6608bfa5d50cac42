// The shared fixtures must fit the page's types: a renamed, missing or retyped key fails here.
import { execFile } from "node:child_process";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { describe, expect, it } from "vitest";
import activity from "../../../../tests/contract/Activity.json";
import awayQuestion from "../../../../tests/contract/AwayQuestion.json";
import claudeCodeStatus from "../../../../tests/contract/ClaudeCodeStatus.json";
import desktopSettings from "../../../../tests/contract/DesktopSettings.json";
import statePayload from "../../../../tests/contract/StatePayload.json";
import timeEntry from "../../../../tests/contract/TimeEntry.json";
import timerCommands from "../../../../tests/contract/TimerCommand.json";
import timerReport from "../../../../tests/contract/TimerReport.json";
import windowSession from "../../../../tests/contract/WindowSession.json";
import type {
  Activity,
  AwayQuestion,
  ClaudeCodeStatus,
  DesktopSettings,
  StatePayload,
  TimeEntry,
  TimerCommand,
  TimerReport,
  WindowSession,
} from "./contract.ts";

// JSON imports widen "server" to string, so the types are compared with their literals widened.
type Loose<T> = T extends string
  ? string
  : T extends number
    ? number
    : T extends boolean
      ? boolean
      : T extends null
        ? null
        : T extends (infer U)[]
          ? Loose<U>[]
          : T extends object
            ? { [K in keyof T]: Loose<T[K]> }
            : T;

// Checked by the compiler (the test below runs it); each line fails when a fixture stops fitting.
export const fixtures = {
  statePayload: statePayload satisfies Loose<StatePayload>,
  awayQuestion: awayQuestion satisfies Loose<AwayQuestion>,
  timeEntry: timeEntry satisfies Loose<TimeEntry>,
  timerReport: timerReport satisfies Loose<TimerReport>,
  windowSession: windowSession satisfies Loose<WindowSession>,
  timerCommands: timerCommands satisfies Loose<TimerCommand>[],
  desktopSettings: desktopSettings satisfies Loose<DesktopSettings>,
  activity: activity satisfies Loose<Activity>,
  claudeCodeStatus: claudeCodeStatus satisfies Loose<ClaudeCodeStatus>,
};

describe("contract fixtures", () => {
  it("type-check against the page's records", async () => {
    const tsc = fileURLToPath(import.meta.resolve("typescript/bin/tsc"));
    const project = fileURLToPath(new URL("../../tsconfig.json", import.meta.url));
    const result = await promisify(execFile)(process.execPath, [tsc, "-p", project, "--noEmit"]).catch((error: { stdout: string }) => error);
    expect("stdout" in result ? result.stdout : "").toBe("");
  }, 120_000);

  it("carry the literal values the page branches on", () => {
    expect(["server", "local", "none"]).toContain(fixtures.statePayload.source);
    expect(["", "pause", "break"]).toContain(fixtures.timerReport.held.hold);
    expect(fixtures.timerCommands.map((command) => command.action)).toEqual(["start", "start", "stop", "pause", "break", "resume", "discard", "discard"]);
    expect(["local", "account"]).toContain(fixtures.timerReport.mode);
    expect(fixtures.windowSession.record.collectionName).toBe("users");
  });
});
