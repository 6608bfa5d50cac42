// The typed commands name exactly the shell's commands, with the arguments its table decodes.
import { readFileSync } from "node:fs";
import { afterEach, describe, expect, it, vi } from "vitest";

const tableSource = readFileSync(new URL("../../../../src/commands/table.cpp", import.meta.url), "utf8");
const shellCommands = [...tableSource.matchAll(/\{"(\w+)", (?:main_thread|task), \w+\}/g)].map((match) => match[1]).sort();

async function load() {
  vi.resetModules();
  const invoke = vi.fn(async () => null);
  vi.stubGlobal("window", { __WRENFIELD_BRIDGE__: { invoke, listen: vi.fn() } });
  return { commands: await import("./commands.ts"), invoke };
}

afterEach(() => vi.unstubAllGlobals());

describe("typed commands", () => {
  it("cover every command of the shell's table, each once", async () => {
    const { commands, invoke } = await load();
    const sample: Record<string, unknown[]> = {
      authSignIn: [{ email: "a@b.c", password: "p", serverUrl: "" }],
      timerStart: ["p1", "Notes"],
      timerBreak: [5],
      awayAnswer: ["keep"],
      desktopSetMenuBar: [true],
      desktopSetOpenAtLogin: [false],
      desktopSetServerUrl: ["https://example.test"],
      desktopSetIdleThreshold: [15],
      desktopSetReminders: [{ enabled: true, afterMin: 15, days: [1, 2, 3, 4, 5], from: "09:00", to: "17:00" }],
      desktopSessionSet: ["token", { id: "u1" }],
      desktopTimerReport: [{ mode: "local", entry: null, held: null, projects: [] }],
      claudeCodeSetEnabled: [true],
      claudeCodeSetMergeGap: [10],
      claudeCodeSetProjectFolders: [[]],
      claudeCodeAck: [["b1"]],
    };
    for (const [name, call] of Object.entries(commands)) await (call as (...args: unknown[]) => Promise<unknown>)(...(sample[name] ?? []));
    const called = invoke.mock.calls.map((call) => (call as unknown[])[0] as string);
    expect(shellCommands.length).toBeGreaterThan(20);
    expect([...called].sort()).toEqual(shellCommands);
  });

  it.each([
    ["timerStart", ["p1", "Notes", "carry"], "timer_start", { project: "p1", description: "Notes", mode: "carry" }],
    ["timerStart", ["", ""], "timer_start", { project: "", description: "", mode: null }],
    ["openApp", [], "open_app_cmd", undefined],
    ["openApp", ["/signup"], "open_app_cmd", { path: "/signup" }],
    ["authSignIn", [{ email: "a", password: "b", serverUrl: "" }], "auth_sign_in", { input: { email: "a", password: "b", serverUrl: "" } }],
    ["desktopSetServerUrl", ["https://x.test"], "desktop_set_server_url", { serverUrl: "https://x.test" }],
    ["claudeCodeSetMergeGap", [15], "claude_code_set_merge_gap", { minutes: 15 }],
    ["awayAnswer", ["discard_continue"], "away_answer", { choice: "discard_continue" }],
    ["desktopSetIdleThreshold", [0], "desktop_set_idle_threshold", { minutes: 0 }],
  ])("%s(%j) calls %s with %j", async (name, args, command, expected) => {
    const { commands, invoke } = await load();
    await (commands[name as keyof typeof commands] as (...a: unknown[]) => Promise<unknown>)(...args);
    expect(invoke).toHaveBeenCalledWith(command, expected);
  });
});
