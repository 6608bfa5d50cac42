// The web application inside the program without an account: the relay, the reports, folders,
// Claude Code delivery and the quit flush, all against the real local store in Chromium.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { Activity, ActivityBlock, TimerReport } from "../src/desktop/contract.ts";
import type { FakeAnswer } from "./fake-bridge.ts";
import { fixture, usePages } from "./pages.ts";

const DESKTOP = { appUrl: "https://app.wrenfield.app", serverUrl: "http://127.0.0.1:9", version: "0.1.0" };
const pages = usePages();

async function open(path: string, answers: Record<string, FakeAnswer> = {}): Promise<Page> {
  const page = await pages.open(path, { answers: { desktop_session_get: { value: null }, ...answers }, desktop: DESKTOP });
  page.on("console", (message) => {
    if (message.type() === "error") consoleErrors.push(message.text());
  });
  return page;
}
const consoleErrors: string[] = [];

const callsOf = <T>(page: Page, command: string) =>
  page.evaluate((name) => window.fakeBridge.calls.filter((call) => call.command === name).map((call) => call.args), command) as Promise<T[]>;

/** Waits until the page has sent `count` reports, then gives the last one. */
async function report(page: Page, count: number): Promise<TimerReport> {
  await page.waitForFunction((n) => window.fakeBridge.calls.filter((call) => call.command === "desktop_timer_report").length >= n, count);
  const reports = await callsOf<{ report: TimerReport }>(page, "desktop_timer_report");
  return reports[count - 1]!.report;
}
const relay = (page: Page, command: unknown) => page.evaluate((value) => window.fakeBridge.emit("desktop-timer-command", value), command);

async function createProject(page: Page, name: string, folder = ""): Promise<string> {
  await page.click("a[href='/app/projects']");
  await page.click("text=New project");
  await page.fill("#project-name", name);
  if (folder) await page.fill("#local-folder", folder);
  const before = (await callsOf(page, "desktop_timer_report")).length;
  await page.click("form[aria-label=Project] button[type=submit]");
  const latest = await report(page, before + 1);
  return latest.projects.find((project) => project.name === name)!.id;
}

describe("local mode in the window", () => {
  it("reports once the store is ready, then applies relayed commands and reports each change", async () => {
    const page = await open("/app");
    const first = await report(page, 1);
    expect(first).toEqual({ mode: "local", entry: null, held: null, projects: [] });
    const projectId = await createProject(page, "Website");

    let count = (await callsOf(page, "desktop_timer_report")).length;
    await relay(page, { action: "start", projectId, description: "Landing page" });
    let latest = await report(page, ++count);
    expect(latest.entry).toMatchObject({ projectId, projectName: "Website", projectColor: 1, clientName: "", taskTitle: "", description: "Landing page", end: null, hold: "", breakUntil: null, carriedSec: 0 });

    await relay(page, { action: "pause" });
    latest = await report(page, ++count);
    expect(latest.entry).toBeNull();
    expect(latest.held).toMatchObject({ hold: "pause", projectId });
    // The same word as the popover's legend.
    await page.click("a[href='/app/focus']");
    await expect.poll(() => page.locator(".status-line").textContent()).toBe("Hold");

    await relay(page, { action: "resume" });
    latest = await report(page, ++count);
    expect(latest.entry).toMatchObject({ projectId, description: "Landing page" });

    await relay(page, { action: "break", minutes: 5 });
    latest = await report(page, ++count);
    expect(latest.held!.hold).toBe("break");
    expect(Date.parse(latest.held!.breakUntil!) - Date.parse(latest.held!.end!)).toBe(300_000);

    await relay(page, { action: "stop" });
    latest = await report(page, ++count);
    expect([latest.entry, latest.held]).toEqual([null, null]);
    await page.click("a[href='/app/focus']");
    expect(await page.locator(".timeline [aria-label=Today] li").count()).toBe(2);
  });

  it("start modes: carry keeps the seconds, restart drops the running entry, a bad project only logs", async () => {
    const page = await open("/app");
    await report(page, 1);
    let count = 1;
    await relay(page, { action: "start", projectId: "", description: "" });
    const first = (await report(page, ++count)).entry!;
    await page.waitForTimeout(1100);
    await relay(page, { action: "start", projectId: "", description: "second", mode: "carry" });
    const carried = (await report(page, ++count)).entry!;
    expect(carried.id).not.toBe(first.id);
    expect(carried.carriedSec).toBeGreaterThanOrEqual(1);

    await relay(page, { action: "start", projectId: "", description: "third", mode: "restart" });
    const restarted = (await report(page, ++count)).entry!;
    expect(restarted.description).toBe("third");
    expect(await page.locator(".timeline [aria-label=Today] li").count()).toBe(2);

    consoleErrors.length = 0;
    await relay(page, { action: "start", projectId: "zzzzzzzzzzzzzzz", description: "" });
    await page.waitForTimeout(400);
    expect(consoleErrors.some((text) => text.startsWith("[desktop] start failed"))).toBe(true);
    expect((await callsOf(page, "desktop_timer_report")).length).toBe(count);
  });

  it("discards time away from the desk: continue carries the session on, stop ends it", async () => {
    const page = await open("/app");
    await report(page, 1);
    let count = 1;
    const started = await page.evaluate(() => {
      const entry = window.wrenfield!.store.timeEntries.start({ description: "Landing page", start: new Date(Date.now() - 3_600_000) }).entry;
      return { id: entry.id, start: entry.start.getTime() };
    });
    await report(page, ++count);
    const since = new Date(started.start + 20 * 60_000).toISOString();

    await relay(page, { action: "discard", entryId: started.id, since, then: "continue" });
    const continued = (await report(page, ++count)).entry!;
    expect(continued).toMatchObject({ description: "Landing page", carriedSec: 1200, end: null });
    const ended = await page.evaluate((id) => window.wrenfield!.store.timeEntries.get(id)!.end!.toISOString(), started.id);
    expect(ended).toBe(since);

    // A stale question changes nothing; the running entry's own question ends the session.
    await relay(page, { action: "discard", entryId: started.id, since, then: "stop" });
    await relay(page, { action: "discard", entryId: continued.id, since: new Date().toISOString(), then: "stop" });
    const stopped = await report(page, ++count);
    expect([stopped.entry, stopped.held]).toEqual([null, null]);
    expect((await callsOf(page, "desktop_timer_report")).length).toBe(count);
  });

  it("a burst of changes gives a single report", async () => {
    const page = await open("/app");
    await report(page, 1);
    await page.evaluate(() => {
      for (let i = 0; i < 5; i++) window.fakeBridge.emit("desktop-timer-command", { action: "start", projectId: "", description: `burst ${i}` });
    });
    await page.waitForTimeout(600);
    const reports = await callsOf<{ report: TimerReport }>(page, "desktop_timer_report");
    expect(reports.length).toBe(2);
    expect(reports[1]!.report.entry!.description).toBe("burst 4");
  });

  it("flushes the store on quit and answers; the data is there after a reload", async () => {
    const page = await open("/app");
    await report(page, 1);
    await relay(page, { action: "start", projectId: "", description: "keep me" });
    await report(page, 2);
    await page.evaluate(() => window.fakeBridge.emit("desktop-will-quit", null));
    await page.waitForFunction(() => window.fakeBridge.calls.some((call) => call.command === "desktop_flushed"));
    const answers = await page.evaluate(() => window.fakeBridge.calls.map((call) => call.command).filter((command) => command.startsWith("desktop_flush")));
    expect(answers).toEqual(["desktop_flush_started", "desktop_flushed"]);
    await page.reload();
    expect((await report(page, 1)).entry!.description).toBe("keep me");
  });

  it("follows a route the shell pushes", async () => {
    const page = await open("/app", { desktop_settings_get: { value: fixture("DesktopSettings") } });
    await page.evaluate(() => {
      history.pushState(null, "", "/app/settings/desktop");
      dispatchEvent(new PopStateEvent("popstate"));
    });
    await page.waitForSelector("#menu-bar");
    expect(await page.locator(".tabs a").allTextContents()).toEqual(["Profile", "Account", "Add-ons", "Desktop"]);
  });
});

describe("project folders and Claude Code", () => {
  it("the folder field chooses, clears, and the folder list follows the projects", async () => {
    const page = await open("/app/projects", { dialog_open: { value: ["/home/ada/src/site"] } });
    await report(page, 1);
    expect(await callsOf(page, "claude_code_set_project_folders")).toEqual([{ folders: [] }]);
    await page.click("text=New project");
    expect(await page.getAttribute("#local-folder", "placeholder")).toBe("No folder on this Mac");
    expect(await page.locator("text=Clear").count()).toBe(0);
    await page.click("text=Choose…");
    await page.waitForFunction(() => (document.getElementById("local-folder") as HTMLInputElement).value === "/home/ada/src/site");
    await page.click("text=Clear");
    expect(await page.inputValue("#local-folder")).toBe("");
    await page.click("text=Choose…");
    await page.waitForFunction(() => (document.getElementById("local-folder") as HTMLInputElement).value !== "");
    await page.fill("#project-name", "Site");
    await page.click("form[aria-label=Project] button[type=submit]");
    await page.waitForFunction(() => window.fakeBridge.calls.filter((call) => call.command === "claude_code_set_project_folders").length === 2);
    const [, sent] = await callsOf<{ folders: { projectId: string; path: string }[] }>(page, "claude_code_set_project_folders");
    expect(sent!.folders).toMatchObject([{ path: "/home/ada/src/site" }]);

    await page.getByRole("button", { name: "Archive", exact: true }).click();
    await page.waitForFunction(() => window.fakeBridge.calls.filter((call) => call.command === "claude_code_set_project_folders").length === 3);
    expect((await callsOf<{ folders: unknown[] }>(page, "claude_code_set_project_folders"))[2]).toEqual({ folders: [] });
  });

  it("delivers blocks into the store: create, grow, keep an edit, never recreate, hold back a missing project", async () => {
    const gone: ActivityBlock = { ...fixture<Activity>("Activity").blocks[0]!, id: "gonegonegone123", projectId: "nosuchproject12" };
    const page = await open("/app", { claude_code_pending: { value: { blocks: [gone] } } });
    await report(page, 1);
    expect(await callsOf(page, "claude_code_ack")).toEqual([]);
    const projectId = await createProject(page, "Site", "/home/ada/src/site");
    await page.click("a[href='/app/focus']");

    const today = new Date();
    today.setHours(9, 0, 0, 0);
    const block = (changes: Partial<ActivityBlock>): ActivityBlock => ({
      ...fixture<Activity>("Activity").blocks[0]!,
      projectId,
      start: today.toISOString(),
      end: new Date(today.getTime() + 600_000).toISOString(),
      ...changes,
    });
    const deliver = async (blocks: ActivityBlock[], acks: number) => {
      await page.evaluate((value) => window.fakeBridge.emit("claude-code-activity", { blocks: value }), blocks);
      await page.waitForFunction((n) => window.fakeBridge.calls.filter((call) => call.command === "claude_code_ack").length >= n, acks);
      return (await callsOf<{ ids: string[] }>(page, "claude_code_ack"))[acks - 1]!.ids;
    };
    const row = page.locator("[data-entry=a1b2c3d4e5f6g7h]");

    expect(await deliver([block({}), gone], 1)).toEqual(["a1b2c3d4e5f6g7h"]);
    expect(await row.locator("[title='Tracked from Claude Code']").count()).toBe(1);
    expect(await row.locator(".row-duration").textContent()).toBe("0:10");

    // Grown, with the description the user has not touched: both follow.
    await deliver([block({ end: new Date(today.getTime() + 1_200_000).toISOString(), description: "Header and footer", previousDescription: "Fix the header layout" })], 2);
    expect(await row.textContent()).toContain("Header and footer");
    expect(await row.locator(".row-duration").textContent()).toBe("0:20");

    // A description the user changed stays; the end still moves.
    await deliver([block({ end: new Date(today.getTime() + 1_800_000).toISOString(), description: "Something else", previousDescription: "Fix the header layout" })], 3);
    expect(await row.textContent()).toContain("Header and footer");
    expect(await row.locator(".row-duration").textContent()).toBe("0:30");

    await deliver([block({ op: "remove" })], 4);
    expect(await row.count()).toBe(0);
    expect(await deliver([block({ previousDescription: "Header and footer" })], 5)).toEqual(["a1b2c3d4e5f6g7h"]);
    expect(await row.count()).toBe(0);
  });
});
