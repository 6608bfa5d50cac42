// The popover page in Chromium, driven by state records through the fake bridge.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { PayloadProject, StatePayload, TimeEntry } from "../src/desktop/contract.ts";
import { fixture, SHOTS, usePages } from "./pages.ts";

const NOW = Date.parse("2025-03-04T10:00:00Z");
const base = fixture<StatePayload>("StatePayload");
const running = base.entry!;

const pages = usePages();

function state(changes: Partial<StatePayload>): StatePayload {
  return { ...structuredClone(base), ...changes };
}

function entry(changes: Partial<TimeEntry>): TimeEntry {
  return { ...structuredClone(running), ...changes };
}

const iso = (ms: number) => new Date(ms).toISOString();

async function open(
  payload: StatePayload,
  options: { scheme?: "light" | "dark"; answers?: Record<string, unknown>; platform?: "macos" | "linux" } = {},
): Promise<Page> {
  const answers: Record<string, { value: unknown }> = { state_get: { value: payload } };
  for (const [command, value] of Object.entries(options.answers ?? {})) answers[command] = { value };
  const desktop = options.platform ? { platform: options.platform } : null;
  const page = await pages.open("/popover.html", { answers, desktop }, { scheme: options.scheme, now: NOW });
  await page.waitForSelector("#footer:not([hidden])");
  return page;
}

const text = (page: Page, selector: string) => page.locator(selector).first().evaluate((node) => node.textContent ?? "");
const calls = (page: Page, command: string) =>
  page.evaluate((name) => window.fakeBridge.calls.filter((call) => call.command === name).map((call) => call.args), command);
const push = (page: Page, payload: StatePayload) => page.evaluate((value) => window.fakeBridge.emit("state", value), payload);
const litDashes = (page: Page) => page.locator(".dash.lit").count();

const paused = (endedAgoSec: number) =>
  entry({ start: iso(NOW - endedAgoSec * 1000 - 600_000), end: iso(NOW - endedAgoSec * 1000), hold: "pause", carriedSec: 0 });
const onBreak = (leftSec: number) =>
  entry({ start: iso(NOW - 3_600_000), end: iso(NOW - (600 - leftSec) * 1000), hold: "break", breakUntil: iso(NOW + leftSec * 1000), carriedSec: 0 });

const away = { entryId: running.id, since: iso(NOW - 42 * 60_000), until: iso(NOW) };

const VIEWS: [string, StatePayload][] = [
  ["signed-out", state({ signedIn: false, email: null, source: "none", entry: null })],
  ["idle", state({ entry: null })],
  ["running", state({})],
  ["paused", state({ entry: null, held: paused(51 * 60) })],
  ["break", state({ entry: null, held: onBreak(270) })],
  ["break-over", state({ entry: null, held: onBreak(-95) })],
  ["local", state({ source: "local", email: null, entry: entry({ carriedSec: 0 }) })],
  ["away", state({ away })],
];

describe("popover views", () => {
  it("draws every view in light and dark", async () => {
    for (const scheme of ["light", "dark"] as const) {
      const page = await open(VIEWS[0]![1], { scheme });
      for (const [name, payload] of VIEWS) {
        await push(page, payload);
        await page.evaluate(() => document.fonts.ready);
        await page.screenshot({ path: `${SHOTS}popover-${name}-${scheme}.png`, animations: "disabled" });
      }
      await page.close();
    }
  });

  it("signed out: fills an empty server field, never what the user typed", async () => {
    const signedOut = VIEWS[0]![1];
    const page = await open(signedOut);
    expect(await page.locator("#signed-in").isHidden()).toBe(true);
    expect(await text(page, "#footer-text")).toBe("Not signed in");
    expect(await page.inputValue("#server-url")).toBe(base.serverUrl);
    expect(await page.getAttribute("#server-url", "placeholder")).toBe("https://api.wrenfield.app");
    await page.locator("summary").click();
    await page.fill("#server-url", "http://127.0.0.1:8090");
    await push(page, { ...signedOut, serverUrl: "https://other.example" });
    expect(await page.inputValue("#server-url")).toBe("http://127.0.0.1:8090");
  });

  it("sign-in: shows the refusal and keeps the password; success clears it", async () => {
    const page = await open(VIEWS[0]![1], { answers: { auth_sign_in: { ok: false, error: "Wrong email or password." } } });
    await page.fill("#email", "ada@example.com");
    await page.fill("#password", "secret");
    await page.click("#log-in");
    await page.waitForSelector("#sign-in-error:not([hidden])");
    expect(await text(page, "#sign-in-error")).toBe("Wrong email or password.");
    expect(await page.inputValue("#password")).toBe("secret");
    expect(await text(page, "#log-in")).toBe("Log in");
    expect(await calls(page, "auth_sign_in")).toEqual([{ input: { email: "ada@example.com", password: "secret", serverUrl: base.serverUrl } }]);

    await page.evaluate(() => (window.fakeBridge.answers.auth_sign_in = { value: { ok: true } }));
    await page.click("#log-in");
    await page.waitForFunction(() => (document.getElementById("password") as HTMLInputElement).value === "");
    expect(await page.locator("#sign-in-error").isHidden()).toBe(true);
  });

  it("running: legend, resumed line, live clock, dashes of the hour and the active group", async () => {
    const page = await open(state({}));
    // 1260 carried seconds plus 44:59.75 since the start, rounded to the second as the window counts it.
    expect(await page.locator("#clock").getAttribute("aria-label")).toBe("01:06:00");
    expect(await text(page, "#legend")).toBe("In session");
    expect(await text(page, "#under-dial")).toBe("resumed 9:15");
    expect(await litDashes(page)).toBe(6);
    expect(await text(page, "#section-label")).toBe("Switch to");
    expect(await page.locator(".misc-row").count()).toBe(0);
    expect(await page.locator(".group-dot.active").count()).toBe(1);
    expect(await page.locator("select[aria-label='Project for Acme']").inputValue()).toBe("p4n8b2v6c1x9z3a");
    expect(await page.locator("#headline").evaluate((node) => getComputedStyle(node).color)).toBe("rgb(90, 126, 168)");
    expect(await page.locator("#card .box.dim").count()).toBe(0);
  });

  it("clock, line and dashes follow the session seconds", async () => {
    const cases: [Partial<TimeEntry>, string, string, number][] = [
      [{ carriedSec: 0, start: iso(NOW - 65 * 60_000) }, "01:05:00", "since 8:55", 5],
      [{ carriedSec: 0, start: iso(NOW - 2 * 3_600_000) }, "02:00:00", "since 8:00", 0],
      [{ carriedSec: 120, start: iso(NOW - 30_000) }, "00:02:30", "resumed 9:59", 2],
    ];
    const page = await open(state({ entry: entry(cases[0]![0]) }));
    for (const [changes, clock, line, lit] of cases) {
      await push(page, state({ entry: entry(changes) }));
      expect(await page.locator("#clock").getAttribute("aria-label")).toBe(clock);
      expect(await text(page, "#under-dial")).toBe(line);
      expect(await litDashes(page)).toBe(lit);
    }
    expect(await page.locator("#clock .box.dim").count()).toBe(2);
  });

  it("a break with time left, and once it is over", async () => {
    const page = await open(state({ entry: null, held: onBreak(270) }));
    expect(await text(page, "#legend")).toBe("Break · 00:04:30 left");
    expect(await text(page, "#under-dial")).toBe("Back in 00:04:30");
    expect(await page.locator(".dash.in-span").count()).toBe(10);
    expect(await litDashes(page)).toBe(5);
    expect(await page.locator("#card.held.break").count()).toBe(1);
    expect(await page.locator("#end").isVisible()).toBe(true);
    expect(await page.locator("#pause").isVisible()).toBe(false);

    await push(page, state({ entry: null, held: onBreak(-95) }));
    expect(await text(page, "#legend")).toBe("Break's over");
    expect(await text(page, "#under-dial")).toBe("Break over by 00:01:35");
    expect(await page.locator("#card.break.over").count()).toBe(1);
    expect(await litDashes(page)).toBe(10);
  });

  it("paused-for texts", async () => {
    const page = await open(state({ entry: null, held: paused(30) }));
    for (const [ago, expected] of [[30, "Paused just now"], [51 * 60, "Paused for 51 min"], [7200, "Paused for 2 hr"], [7260, "Paused for 2 hr 1 min"]] as const) {
      await push(page, state({ entry: null, held: paused(ago) }));
      expect(await text(page, "#under-dial")).toBe(expected);
      expect(await text(page, "#legend")).toBe("Hold");
    }
    await push(page, state({ entry: null, held: entry({ end: null, hold: "pause" }) }));
    expect(await text(page, "#under-dial")).toBe("Paused");
  });

  it("held discs end and resume, the running disc pauses", async () => {
    const page = await open(state({ entry: null, held: paused(60) }));
    await page.click("#resume");
    await page.click("#end");
    await push(page, state({}));
    await page.click("#pause");
    expect(await page.evaluate(() => window.fakeBridge.calls.map((call) => call.command))).toEqual(["state_get", "timer_resume", "timer_stop", "timer_pause"]);
  });

  it("the question about time away: its words, the keyboard on Keep, each choice answered", async () => {
    const page = await open(state({ away }));
    expect(await text(page, "#away-text")).toBe("You were away for 42 min (since 9:18)");
    expect(await page.locator("#away .choice-hint").allTextContents()).toEqual([
      "Count the time away as worked.",
      "End the entry at 9:18; carry on from now.",
      "End the entry at 9:18 and stop.",
    ]);
    expect(await page.evaluate(() => document.activeElement?.id)).toBe("away-keep");
    for (const id of ["#away-keep", "#away-continue", "#away-stop"]) await page.click(id);
    expect(await calls(page, "away_answer")).toEqual([{ choice: "keep" }, { choice: "discard_continue" }, { choice: "discard_stop" }]);

    // A second stretch extends the question; once answered it goes.
    await push(page, state({ away: { ...away, until: iso(NOW + 30 * 60_000) } }));
    expect(await text(page, "#away-text")).toBe("You were away for 1 hr 12 min (since 9:18)");
    await push(page, state({}));
    expect(await page.locator("#away").isHidden()).toBe(true);
  });

  it("the question and the session's clock and Pause fit the popover together, unscrolled", async () => {
    const huge = "Ü".repeat(10_000);
    const cases: [string, StatePayload][] = [
      ["away-task", state({ entry: entry({ taskTitle: "Hero copy" }), away })],
      [
        "away-long",
        state({ entry: entry({ start: iso(NOW - 3 * 3_600_000), carriedSec: 0, taskTitle: huge, projectName: huge }), away: { ...away, since: iso(NOW - 72 * 60_000) } }),
      ],
    ];
    for (const scheme of ["light", "dark"] as const) {
      const page = await open(cases[0]![1], { scheme });
      for (const [name, payload] of cases) {
        await push(page, payload);
        await page.evaluate(() => document.fonts.ready);
        const visible = (await page.locator(".body").boundingBox())!;
        for (const selector of ["#away", "#clock", "#headline", "#subline", "#pause"]) {
          const box = (await page.locator(selector).boundingBox())!;
          expect(box.y, `${name} ${selector}`).toBeGreaterThanOrEqual(visible.y);
          expect(box.y + box.height, `${name} ${selector}`).toBeLessThanOrEqual(visible.y + visible.height);
          expect(box.x + box.width, `${name} ${selector}`).toBeLessThanOrEqual(visible.x + visible.width);
        }
        await page.screenshot({ path: `${SHOTS}popover-${name}-${scheme}.png`, animations: "disabled" });
      }
      await page.close();
    }
  });

  it("every disc label fits inside its disc", async () => {
    const page = await open(state({ entry: null, held: paused(60) }));
    await push(page, state({ entry: null, held: paused(60) }));
    const overflow = (selector: string) =>
      page.locator(selector).evaluate((button) => {
        const range = document.createRange();
        range.selectNodeContents(button);
        const text = range.getBoundingClientRect();
        const disc = button.getBoundingClientRect();
        return Math.max(disc.left - text.left, text.right - disc.right, disc.top - text.top, text.bottom - disc.bottom);
      });
    // The round disc's inner width at the label's height is a little less than its 56 points.
    for (const selector of ["#end", "#resume"]) expect(await overflow(selector)).toBeLessThanOrEqual(-4);
    await push(page, state({}));
    expect(await overflow("#pause")).toBeLessThanOrEqual(-4);
  });

  it("titles: task over project, swatch colours, misc plain", async () => {
    const page = await open(state({ entry: entry({ taskTitle: "Hero copy" }) }));
    expect(await text(page, "#headline")).toBe("Hero copy");
    expect(await text(page, "#subline")).toBe("Website");
    await push(page, state({ entry: entry({ projectColor: 9 }) }));
    expect(await page.locator("#headline").evaluate((node) => (node as HTMLElement).style.color)).toBe("");
    await push(page, state({ entry: entry({ project: "", projectName: null }) }));
    expect(await text(page, "#headline")).toBe("Misc. session");
  });
});

describe("popover projects and composer", () => {
  const projects: PayloadProject[] = [
    { id: "p1", name: "Zeta", client: "c2", clientName: "Öberg", archived: false },
    { id: "p2", name: "Alpha", client: "", clientName: null, archived: false },
    { id: "p3", name: "Beta", client: "c1", clientName: "Acme", archived: false },
    { id: "p4", name: "Gamma", client: "c2", clientName: "Öberg", archived: false },
  ];

  it("groups by client, sorted by name in the user's locale, with a misc row first when idle", async () => {
    const page = await open(state({ entry: null, projects }));
    expect(await text(page, "#section-label")).toBe("Start a session");
    expect(await page.locator(".project-area > .row .row-name").allTextContents()).toEqual(["Misc. session", "Acme", "No client", "Öberg"]);
    expect(await page.locator("select[aria-label='Project for Öberg'] option").allTextContents()).toEqual(["Select a project…", "Zeta", "Gamma"]);
    // A name shown whole gets no tooltip to repeat it.
    await page.locator(".group-row .row-name").first().hover();
    expect(await page.locator(".group-row .row-name").first().getAttribute("title")).toBeNull();
    await push(page, state({ entry: null, projects: [], projectsLoaded: false }));
    expect(await text(page, ".note")).toBe("Loading projects…");
    await push(page, state({ entry: null, projects: [], projectsLoaded: true }));
    expect(await text(page, ".note")).toBe("No projects yet");
  });

  it("Start sends the trimmed description and no mode; a push keeps what is typed", async () => {
    const page = await open(state({ entry: null }));
    await page.click(".misc-row");
    expect(await text(page, "#section-label")).toBe("New session");
    expect(await text(page, ".composer-client")).toBe("Add a task or project later");
    expect(await page.evaluate(() => document.activeElement?.id)).toBe("description");
    await page.fill("#description", "  Draft the intro \n");
    await push(page, state({ entry: null, lastError: "Something failed" }));
    expect(await page.inputValue("#description")).toBe("  Draft the intro \n");
    expect(await text(page, "#footer-error")).toBe("Something failed");
    await page.click(".start-button");
    await page.waitForSelector(".composer", { state: "detached" });
    expect(await calls(page, "timer_start")).toEqual([{ project: "", description: "Draft the intro", mode: null }]);
  });

  it("a running session offers the three switch choices; a refused call keeps the composer", async () => {
    const page = await open(state({}));
    await page.locator("select[aria-label='Project for Acme']").selectOption("p4n8b2v6c1x9z3a");
    expect(await page.locator(".mode-title").allTextContents()).toEqual(["Restart the timer", "Record both", "Stop and start new"]);
    expect(await page.locator(".start-button").count()).toBe(0);

    await page.evaluate(() => (window.fakeBridge.answers.timer_start = { waitFor: "start" }));
    await page.click("[data-mode=carry]");
    expect(await text(page, "[data-mode=carry] .mode-title")).toBe("Starting…");
    expect(await page.locator(".mode:disabled").count()).toBe(3);
    await page.evaluate(() => window.fakeBridge.release("start", null));
    await page.waitForSelector(".composer", { state: "detached" });
    expect(await calls(page, "timer_start")).toEqual([{ project: "p4n8b2v6c1x9z3a", description: "", mode: "carry" }]);

    await page.evaluate(() => (window.fakeBridge.answers.timer_start = { reject: "invalid args" }));
    await page.locator("select[aria-label='Project for Acme']").selectOption("p4n8b2v6c1x9z3a");
    await page.click("[data-mode=restart]");
    await page.waitForFunction(() => document.querySelectorAll(".mode:disabled").length === 0);
    expect(await text(page, "[data-mode=restart] .mode-title")).toBe("Restart the timer");
    expect(await page.locator(".composer").count()).toBe(1);
    await page.click(".back");
    expect(await page.locator(".composer").count()).toBe(0);
  });

  it("signing out drops the pending start", async () => {
    const page = await open(state({ entry: null }));
    await page.click(".misc-row");
    await push(page, VIEWS[0]![1]);
    await push(page, state({ entry: null }));
    expect(await page.locator(".composer").count()).toBe(0);
  });
});

describe("popover refusals and long names", () => {
  it("a refused command shows its text in the status area and the buttons stay usable", async () => {
    const page = await open(state({}), { answers: {} });
    await page.evaluate(() => (window.fakeBridge.answers.timer_pause = { reject: "You're signed out. Sign in to pause the session." }));
    await page.click("#pause");
    await page.waitForSelector("#footer-error:not([hidden])");
    expect(await text(page, "#footer-error")).toBe("You're signed out. Sign in to pause the session.");
    // A state push without an error of its own keeps the refusal on show.
    await push(page, state({ lastError: null }));
    expect(await text(page, "#footer-error")).toBe("You're signed out. Sign in to pause the session.");
    expect(await page.locator("#pause").isEnabled()).toBe(true);

    // The next command clears it; a refusal without text still says something.
    await page.evaluate(() => (window.fakeBridge.answers.timer_pause = { value: null }));
    await page.click("#pause");
    await page.waitForSelector("#footer-error", { state: "hidden" });
    await page.evaluate(() => (window.fakeBridge.answers.sign_out_cmd = { reject: "" }));
    await page.click("#gear");
    await page.click("#menu-sign-out");
    await page.waitForSelector("#settings-menu", { state: "hidden" });
    expect(await text(page, "#footer-error")).toBe("Wrenfield couldn't do that. Try again.");
  });

  it("the composer says why a start was refused and stays open", async () => {
    const page = await open(state({ entry: null }), { answers: {} });
    await page.evaluate(() => (window.fakeBridge.answers.timer_start = { reject: "That project is archived." }));
    await page.click(".misc-row");
    await page.click(".start-button");
    await page.waitForSelector("#footer-error:not([hidden])");
    expect(await text(page, "#footer-error")).toBe("That project is archived.");
    expect(await page.locator(".composer").count()).toBe(1);
    await page.fill("#description", "x".repeat(2001));
    await page.click(".start-button");
    expect(await text(page, "#footer-error")).toBe("A description can be at most 2,000 characters.");
    expect((await calls(page, "timer_start")).length).toBe(1);
  });

  it("a 10,000-character name is shortened in the drop-down and every row keeps its control in view", async () => {
    const huge = "Ü".repeat(10_000);
    const projects: PayloadProject[] = [
      { id: "p1", name: huge, client: "c1", clientName: huge, archived: false },
      { id: "p2", name: "Short", client: "c1", clientName: huge, archived: false },
    ];
    for (const scheme of ["light", "dark"] as const) {
      const page = await open(state({ entry: entry({ projectName: huge, taskTitle: huge }), projects }), { scheme });
      const options = await page.locator(".project-select option").allTextContents();
      expect(Math.max(...options.map((option) => option.length))).toBeLessThanOrEqual(80);
      expect(options[1]).toBe(`${"Ü".repeat(79)}…`);
      const select = await page.locator(".project-select").boundingBox();
      expect(select!.x + select!.width).toBeLessThanOrEqual(320);
      // The tooltip holds a cut name while the pointer is over it.
      const groupName = page.locator(".group-row .row-name");
      expect(await groupName.getAttribute("title")).toBeNull();
      await groupName.hover();
      expect(await groupName.getAttribute("title")).toBe(`${"Ü".repeat(199)}…`);
      await page.locator(".project-select").hover();
      expect(await groupName.getAttribute("title")).toBeNull();
      for (const selector of ["#headline", "#subline"]) {
        const box = await page.locator(selector).boundingBox();
        expect(box!.x + box!.width, selector).toBeLessThanOrEqual(320);
      }
      await page.evaluate(() => document.fonts.ready);
      await page.screenshot({ path: `${SHOTS}popover-long-names-${scheme}.png`, animations: "disabled" });
      await page.locator(".project-select").selectOption("p1");
      const composer = await page.locator(".composer-project").boundingBox();
      expect(composer!.x + composer!.width).toBeLessThanOrEqual(320);
      await page.screenshot({ path: `${SHOTS}popover-long-names-composer-${scheme}.png`, animations: "disabled" });
      await page.close();
    }
  });
});

describe("popover settings menu", () => {
  it("opens from the gear, closes outside and on Escape; items call their commands", async () => {
    const page = await open(state({ autostartEnabled: true }));
    await page.click("#gear");
    expect(await page.locator("#settings-menu").isVisible()).toBe(true);
    expect(await page.locator("#gear.active").count()).toBe(1);
    expect(await page.getAttribute("#autostart", "aria-checked")).toBe("true");
    expect(await page.locator("#menu-signup").isVisible()).toBe(false);
    await page.click("#autostart");
    expect(await page.locator("#settings-menu").isVisible()).toBe(true);
    await page.mouse.click(20, 20);
    expect(await page.locator("#settings-menu").isVisible()).toBe(false);
    await page.click("#gear");
    await page.keyboard.press("Escape");
    expect(await page.locator("#settings-menu").isVisible()).toBe(false);
    await page.click("#gear");
    await page.click("#menu-sign-out");
    await page.waitForSelector("#settings-menu", { state: "hidden" });
    await page.click("#gear");
    await page.click("#menu-quit");
    expect(await page.evaluate(() => window.fakeBridge.calls.map((call) => call.command))).toEqual(["state_get", "toggle_autostart_cmd", "sign_out_cmd", "quit_cmd"]);
  });

  it("local mode: no Log out, Create free account opens /signup, footer says so", async () => {
    const page = await open(VIEWS[6]![1]);
    expect(await text(page, "#footer-text")).toBe("On this Mac only · not synced");
    expect(await page.locator("#status-dot.neutral").count()).toBe(1);
    await page.click("#gear");
    expect(await page.locator("#menu-sign-out").isVisible()).toBe(false);
    await page.click("#menu-signup");
    expect(await calls(page, "open_app_cmd")).toEqual([{ path: "/signup" }]);

    const onLinux = await open(VIEWS[6]![1], { platform: "linux" });
    expect(await text(onLinux, "#footer-text")).toBe("On this computer only · not synced");
  });

  it("footer status follows the connection", async () => {
    const page = await open(state({}));
    expect(await text(page, "#footer-text")).toBe("Live · ada@example.com");
    await push(page, state({ connected: false }));
    expect(await text(page, "#footer-text")).toBe("Reconnecting… · ada@example.com");
    expect(await page.locator("#status-dot.reconnecting").count()).toBe(1);
    await push(page, state({ connected: false, loading: true }));
    expect(await text(page, "#footer-text")).toBe("Connecting… · ada@example.com");
  });
});
