import { describe, expect, it } from "vitest";
import { newPlan } from "./focus-plan.ts";
import { presetsHelp, promptDescription, statusLine, switchDescription, targetLabel } from "./session-texts.ts";

describe("the session screen's texts", () => {
  const plan = newPlan(30, null);
  it.each([
    ["running with a plan and focus left", "running", plan, 754, null, "T-minus 00:12:34", "sun"],
    ["running with a plan, the block over", "running", plan, 0, null, "Time for a break", "mars"],
    ["running with a plan, past it", "running", plan, -5, null, "Time for a break", "mars"],
    ["running without a plan", "running", null, null, null, "In session", "sun"],
    ["paused, the break over", "paused", plan, null, 0, "Break's over", "mars"],
    ["paused on a break with time left", "paused", null, null, 270, "Break · 00:04:30 left", "teal"],
    ["paused otherwise", "paused", plan, null, null, "Hold", "sun"],
    ["idle", "idle", null, null, null, "", null],
  ] as const)("status line %s", (_, state, p, focus, rest, text, tone) => {
    expect(statusLine(state, p, focus, rest)).toEqual({ text, tone });
  });

  it.each([
    [true, 1500, "Recorded 00:25:00 as a Misc. session. Add it to something, or keep it as it is."],
    [false, 1500, "Paused at 00:25:00 as a Misc. session. Add it to something, and it carries on there when you resume."],
    [false, null, "Paused at the time so far as a Misc. session. Add it to something, and it carries on there when you resume."],
  ])("prompt, ended %s, %s seconds", (ended, seconds, text) => {
    expect(promptDescription(ended, seconds)).toBe(text);
  });

  it("switch description names the target and the session so far", () => {
    expect(switchDescription(targetLabel("Website", "Hero image"), 3900)).toBe("This session is recording. Move to Hero image (Website), and the 1h 5m so far…");
    expect(targetLabel("", "Hero image")).toBe("Hero image");
    expect(targetLabel("Website", "")).toBe("Website");
  });

  it("presets help follows the state and the break mode", () => {
    expect(presetsHelp("idle", "fixed")).toBe("Start, or pick a focus block in minutes with a 15-minute break, then the next block.");
    expect(presetsHelp("running", "manual")).toBe("Or make it a Pomodoro: a focus block from now, then a break until you resume.");
  });
});
