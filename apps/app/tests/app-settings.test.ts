// The Desktop settings page and the Claude Code panel inside the program, and both outside it.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { ClaudeCodeStatus, DesktopSettings } from "../src/desktop/contract.ts";
import type { FakeAnswer } from "./fake-bridge.ts";
import { fixture, SHOTS, usePages } from "./pages.ts";

const DESKTOP = { appUrl: "https://app.wrenfield.app", serverUrl: "http://127.0.0.1:9", version: "0.1.0" };
const settings = fixture<DesktopSettings>("DesktopSettings");
const status = fixture<ClaudeCodeStatus>("ClaudeCodeStatus");
// A token the page counts as valid (it only reads the expiry); the server behind it never answers.
const SESSION = {
  token: `e30.${Buffer.from(JSON.stringify({ exp: 4_102_444_800, id: "u1", type: "auth" })).toString("base64url")}.c2ln`,
  record: { collectionName: "users", email: "ada@example.com", id: "u1" },
};

const pages = usePages();

const open = (path: string, answers: Record<string, FakeAnswer>, scheme: "light" | "dark" = "light") =>
  pages.open(path, { answers: { desktop_session_get: { value: null }, ...answers }, desktop: DESKTOP }, { scheme });
const callsOf = (page: Page, command: string) =>
  page.evaluate((name) => window.fakeBridge.calls.filter((call) => call.command === name).map((call) => call.args), command);
/** Records every dialog's message and accepts or dismisses it as `accept` says at the time. */
function collectDialogs(page: Page, accept: boolean): string[] & { accept: boolean } {
  const dialogs = Object.assign([] as string[], { accept });
  page.on("dialog", (dialog) => {
    dialogs.push(dialog.message());
    void (dialogs.accept ? dialog.accept() : dialog.dismiss());
  });
  return dialogs;
}
const answer = (page: Page, command: string, value: FakeAnswer) =>
  page.evaluate(([name, reply]) => (window.fakeBridge.answers[name as string] = reply as never), [command, value] as const);

describe("Desktop settings page", () => {
  it("shows a spinner until the settings come, then follows the pushed settings", async () => {
    const page = await open("/app/settings/desktop", { desktop_settings_get: { waitFor: "settings" } });
    await page.waitForSelector(".spinner");
    await page.evaluate((value) => window.fakeBridge.release("settings", value), settings);
    await page.waitForSelector("#menu-bar");
    expect(await page.isChecked("#menu-bar")).toBe(true);
    expect(await page.isChecked("#open-at-login")).toBe(false);
    expect(await page.locator("text=Starts quietly in the menu bar when you log in to your Mac.").count()).toBe(1);
    expect(await page.locator(".version").textContent()).toBe("Wrenfield for macOS 0.1.0");
    await page.screenshot({ path: `${SHOTS}app-desktop-settings.png` });

    await page.evaluate((value) => window.fakeBridge.emit("desktop-settings", value), { ...settings, menuBar: false, openAtLogin: true });
    expect(await page.isChecked("#open-at-login")).toBe(true);
    expect(await page.locator("text=Opens this window when you log in to your Mac.").count()).toBe(1);
  });

  it("on Linux names the computer and the program's own name, not the Mac", async () => {
    const page = await pages.open("/app/settings/desktop", {
      answers: { desktop_session_get: { value: null }, desktop_settings_get: { value: settings } },
      desktop: { ...DESKTOP, platform: "linux" },
    });
    await page.waitForSelector("#menu-bar");
    expect(await page.locator("text=Starts quietly in the menu bar when you log in to your computer.").count()).toBe(1);
    expect(await page.locator("text=Keep the running timer in the menu bar, even with this window closed.").count()).toBe(1);
    expect(await page.locator(".version").textContent()).toBe("Wrenfield for Linux 0.1.0");
    await page.screenshot({ path: `${SHOTS}app-desktop-settings-linux.png` });
  });

  it("checkboxes call their commands and show the returned record or the error", async () => {
    const page = await open("/app/settings/desktop", {
      desktop_settings_get: { value: settings },
      desktop_set_open_at_login: { value: { ...settings, openAtLogin: true } },
      desktop_set_menu_bar: { reject: "couldn't write settings.json: read-only file system" },
    });
    await page.click("#open-at-login");
    await page.waitForFunction(() => (document.getElementById("open-at-login") as HTMLInputElement).checked);
    expect(await callsOf(page, "desktop_set_open_at_login")).toEqual([{ enabled: true }]);
    await answer(page, "desktop_set_tray_clock", { value: { ...settings, openAtLogin: true, trayClockInIcon: true } });
    await page.click("#tray-clock");
    await page.waitForFunction(() => (document.getElementById("tray-clock") as HTMLInputElement).checked);
    expect(await callsOf(page, "desktop_set_tray_clock")).toEqual([{ enabled: true }]);
    await page.click("#menu-bar");
    await page.waitForSelector("[role=alert]");
    expect(await page.locator("[role=alert]").textContent()).toBe("couldn't write settings.json: read-only file system");
    expect(await page.isChecked("#menu-bar")).toBe(true);
    expect(await callsOf(page, "desktop_set_menu_bar")).toEqual([{ enabled: false }]);
  });

  it("the server form: enabled only for a different address; a bad one is refused before anything is asked", async () => {
    const page = await open("/app/settings/desktop", {
      desktop_settings_get: { value: settings },
      desktop_set_server_url: { reject: "couldn't write settings.json: read-only file system" },
    });
    const dialogs = collectDialogs(page, false);
    const button = page.getByRole("button", { name: "Switch server" });
    await page.waitForSelector("#server-url");
    expect(await page.inputValue("#server-url")).toBe("https://api.wrenfield.app");
    await page.fill("#server-url", " https://api.wrenfield.app/ ");
    expect(await button.isDisabled()).toBe(true);

    for (const typed of [" elsewhere ", "ftp://files.example", "https://"]) {
      await page.fill("#server-url", typed);
      await button.click();
      await page.waitForSelector("[role=alert]");
      expect(await page.locator("[role=alert]").textContent()).toBe("Enter a full http:// or https:// URL.");
    }
    expect(await callsOf(page, "desktop_set_server_url")).toEqual([]);

    // Nobody is signed in, so nobody is asked.
    await page.fill("#server-url", " https://other.example/ ");
    await button.click();
    await page.waitForFunction(() => document.querySelector("[role=alert]")?.textContent?.startsWith("couldn't write"));
    expect(await callsOf(page, "desktop_set_server_url")).toEqual([{ serverUrl: "https://other.example/" }]);
    expect([...dialogs]).toEqual([]);
    expect(await button.isDisabled()).toBe(false);
  });

  it("the server form asks first when a sign-out will follow", async () => {
    const page = await open("/app/settings/desktop", { desktop_settings_get: { value: settings }, desktop_session_get: { value: SESSION } });
    await page.waitForSelector("text=ada@example.com");
    const dialogs = collectDialogs(page, false);
    await page.fill("#server-url", "https://other.example");
    await page.getByRole("button", { name: "Switch server" }).click();
    await expect.poll(() => dialogs.length).toBe(1);
    expect([...dialogs]).toEqual(["Switch servers? You'll be signed out on this Mac."]);
    expect(await callsOf(page, "desktop_set_server_url")).toEqual([]);
    dialogs.accept = true;
    await page.getByRole("button", { name: "Switch server" }).click();
    await expect.poll(() => callsOf(page, "desktop_set_server_url")).toEqual([{ serverUrl: "https://other.example" }]);
  });
});

describe("Desktop settings: time away and reminders", () => {
  const reminders = { ...settings.reminders, enabled: true };

  it("draws both sections in light and dark", async () => {
    for (const scheme of ["light", "dark"] as const) {
      const page = await open("/app/settings/desktop", { desktop_settings_get: { value: { ...settings, reminders } } }, scheme);
      await page.waitForSelector("#idle-threshold");
      await page.locator("section[aria-label='Time away']").scrollIntoViewIfNeeded();
      await page.evaluate(() => document.fonts.ready);
      await page.screenshot({ path: `${SHOTS}app-desktop-time-away-${scheme}.png`, fullPage: true });
    }
  });

  it("the threshold and the reminder settings go to the shell; hours that run backwards do not", async () => {
    const page = await open("/app/settings/desktop", {
      desktop_settings_get: { value: settings },
      desktop_set_idle_threshold: { value: { ...settings, idleThresholdMin: 0 } },
      desktop_set_reminders: { value: { ...settings, reminders } },
    });
    await page.waitForSelector("#idle-threshold");
    expect(await page.inputValue("#idle-threshold")).toBe("10");
    expect(await page.isDisabled("#reminder-after")).toBe(true);
    await page.selectOption("#idle-threshold", "0");
    await page.waitForFunction(() => (document.getElementById("idle-threshold") as HTMLSelectElement).value === "0");
    expect(await callsOf(page, "desktop_set_idle_threshold")).toEqual([{ minutes: 0 }]);

    await page.click("#reminders");
    await page.waitForFunction(() => !(document.getElementById("reminder-after") as HTMLSelectElement).disabled);
    expect(await callsOf(page, "desktop_set_reminders")).toEqual([{ reminders }]);

    await page.click("input[aria-label=Saturday]");
    await page.fill("#reminder-to", "08:30");
    await page.waitForSelector("[role=alert]");
    expect(await page.locator("[role=alert]").textContent()).toBe("The working hours must end after they start.");
    expect(await callsOf(page, "desktop_set_reminders")).toEqual([
      { reminders },
      { reminders: { ...reminders, days: [1, 2, 3, 4, 5, 6] } },
    ]);
    await page.fill("#reminder-to", "18:00");
    await page.waitForFunction(() => document.querySelector("[role=alert]") === null);
    expect((await callsOf(page, "desktop_set_reminders")).at(-1)).toEqual({ reminders: { ...reminders, to: "18:00" } });
  });

  it("shows the shell's refusal", async () => {
    const page = await open("/app/settings/desktop", {
      desktop_settings_get: { value: settings },
      desktop_set_idle_threshold: { reject: "couldn't write settings.json: read-only file system" },
    });
    await page.waitForSelector("#idle-threshold");
    await page.selectOption("#idle-threshold", "30");
    await page.waitForSelector("[role=alert]");
    expect(await page.locator("[role=alert]").textContent()).toBe("couldn't write settings.json: read-only file system");
    expect(await page.inputValue("#idle-threshold")).toBe("10");
  });
});

describe("Claude Code panel", () => {
  it("shows the status, the folders with this week's time, and applies changes", async () => {
    const page = await open("/app/projects", { claude_code_status: { value: status }, dialog_open: { value: "/home/ada/src/site" } });
    await page.click("text=New project");
    await page.fill("#project-name", "Site");
    await page.click("text=Choose…");
    await page.waitForFunction(() => (document.getElementById("local-folder") as HTMLInputElement).value !== "");
    await page.click("form[aria-label=Project] button[type=submit]");
    const report = await page.waitForFunction(() =>
      window.fakeBridge.calls.filter((call) => call.command === "desktop_timer_report").map((call) => (call.args as any).report).find((r) => r.projects.length > 0),
    );
    const projectId: string = (await report.jsonValue()).projects[0].id;
    await answer(page, "claude_code_status", { value: { ...status, repos: [{ ...status.repos[0]!, projectId }], projectsDirFound: false } });

    await page.click("a[href='/app/settings']");
    await page.click("text=Add-ons");
    await page.waitForSelector("[data-testid=claude-code-panel]");
    expect(await page.locator(".badge").textContent()).toBe("Installed");
    expect(await page.locator("text=Tracking since you installed it").count()).toBe(1);
    expect(await page.locator("text=No Claude Code sessions found in /home/ada/.claude/projects yet. They appear there once you use Claude Code on this Mac.").count()).toBe(1);
    expect(await page.locator("[aria-label='Project folders'] li").textContent()).toBe("Site/home/ada/src/site42m this week");
    expect(await page.inputValue("#merge-gap")).toBe("5");
    await page.screenshot({ path: `${SHOTS}app-claude-code-panel.png` });

    await answer(page, "claude_code_set_merge_gap", { value: { ...status, mergeGapMin: 15 } });
    await page.selectOption("#merge-gap", "15");
    await page.waitForFunction(() => (document.getElementById("merge-gap") as HTMLSelectElement).value === "15");
    expect(await callsOf(page, "claude_code_set_merge_gap")).toEqual([{ minutes: 15 }]);

    await answer(page, "claude_code_set_enabled", { reject: "couldn't save settings.json" });
    await page.click("text=Remove");
    await page.waitForSelector("[role=alert]");
    expect(await page.locator("[role=alert]").textContent()).toBe("couldn't save settings.json");

    await answer(page, "claude_code_set_enabled", { value: { ...status, enabled: false, repos: [] } });
    await page.click("text=Remove");
    await page.waitForSelector("text=Not installed");
    expect(await page.locator("#merge-gap").count()).toBe(0);
    expect(await page.locator("[aria-label='Project folders'] li").textContent()).toContain("no time this week");
    expect(await callsOf(page, "claude_code_set_enabled")).toEqual([{ enabled: false }, { enabled: false }]);
  });

  it("reloads the status half a second after activity arrives", async () => {
    const page = await open("/app/settings/add-ons", { claude_code_status: { value: { ...status, enabled: false } } });
    await page.waitForSelector("text=Not installed");
    expect(await page.locator("text=No project has a folder yet, so nothing is being tracked.").count()).toBe(1);
    await answer(page, "claude_code_status", { value: status });
    await page.evaluate(() => window.fakeBridge.emit("claude-code-activity", { blocks: [] }));
    await page.waitForSelector("text=Installed");
  });
});

describe("outside the program", () => {
  it("no Desktop tab, a read-only folder field, and the Desktop page's pointer to the app", async () => {
    const page = await pages.open("/app/settings/desktop", null);
    await page.waitForSelector("text=Open Wrenfield for macOS to change its settings.");
    expect(await page.locator(".tabs a").allTextContents()).toEqual(["Profile", "Account", "Add-ons"]);
    expect(await page.locator("text=Settings for the Wrenfield desktop app.").count()).toBe(1);
    await page.click("a[href='/app/projects']");
    await page.click("text=New project");
    expect(await page.isDisabled("#local-folder")).toBe(true);
    expect(await page.getAttribute("#local-folder", "placeholder")).toBe("Not set");
    expect(await page.locator("text=Choose…").count()).toBe(0);
    expect(await page.locator("text=Set on the desktop app. Claude Code time spent in this folder is recorded on this project automatically.").count()).toBe(1);
  });

  it("clients and projects: create, edit, archive and show archived", async () => {
    const page = await pages.open("/app/clients", null);
    await page.click("text=New client");
    await page.fill("#client-name", "Acme");
    await page.click("form[aria-label=Client] button[type=submit]");
    await page.getByRole("button", { name: "Edit", exact: true }).click();
    await page.fill("#client-name", "Acme Ltd");
    await page.click("form[aria-label=Client] button[type=submit]");
    expect(await page.locator("[aria-label=Clients] .list-name").allTextContents()).toEqual(["Acme Ltd"]);

    await page.click("a[href='/app/projects']");
    await page.click("text=New project");
    await page.fill("#project-name", "Website");
    await page.selectOption("#project-client", { label: "Acme Ltd" });
    await page.click("[aria-label='Colour 3']");
    await page.click("form[aria-label=Project] button[type=submit]");
    const row = page.locator("[aria-label=Projects] li");
    expect(await row.textContent()).toContain("WebsiteAcme Ltd");
    await page.getByRole("button", { name: "Archive", exact: true }).click();
    expect(await row.count()).toBe(0);
    await page.check("text=Show archived");
    expect(await page.getByRole("button", { name: "Unarchive", exact: true }).count()).toBe(1);
  });
});
