// The session screen against the real store in Chromium, on a clock the tests move: the edge
// cases of the screen, its dialogs, its keyboard, and screenshots of its states.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { SHOTS, usePages } from "./pages.ts";
import { entry, openSeeded, project, task, TEST_NOW as NOW } from "./store-seed.ts";

const MIN = 60_000;

const pages = usePages();

/** The session screen on a stopped clock at NOW, its store seeded with `values`. */
const open = (values: Record<string, unknown> = {}, scheme: "light" | "dark" = "light") => openSeeded(pages, "/app", ".stage", values, { scheme });

const button = (page: Page, name: string) => page.getByRole("button", { name, exact: true });
const text = (page: Page, selector: string) => page.locator(selector).first().textContent();
const clock = (page: Page) => page.getAttribute(".session-clock", "aria-label");
const rows = (page: Page) => page.locator(".timeline-row");
/** Moves the clock on by `ms`, past the tick that falls on the second. */
const wait = (page: Page, ms: number) => page.clock.runFor(ms + 10);

describe("the session screen", () => {
  it("starts a misc. Focus session from an empty store, and tells what Start will do", async () => {
    const page = await open();
    expect(await page.getAttribute(".composer .headline", "aria-label")).toBe("Start records a Focus session in misc.");
    expect(await text(page, ".composer .headline")).toBe("misc.›Focus session▾");
    expect(await clock(page)).toBe("00:00:00");
    expect(await page.locator(".session-clock.idle").count()).toBe(1);
    expect(await text(page, ".presets .help")).toBe("Start, or pick a focus block in minutes with a 15-minute break, then the next block.");
    await page.screenshot({ animations: "disabled", path: `${SHOTS}session-idle-empty.png` });

    await button(page, "Start").click();
    await wait(page, 65_000);
    expect(await text(page, ".status-line")).toBe("In session");
    expect(await clock(page)).toBe("00:01:05");
    expect(await text(page, ".clock-line")).toMatch(/^since \d/);
    expect(await text(page, ".focus-menu .headline")).toBe("misc.›Focus session▾");
    expect(await text(page, ".timeline-row .project-name")).toBe("misc.");
    expect(await page.locator(".presets").count()).toBe(1);
  });

  it("a preset while running starts a block from now, and the presets go", async () => {
    const page = await open({ time_entries: [entry(NOW - 20 * MIN, null, { description: "Deep work" })] });
    expect(await text(page, ".presets .help")).toBe("Or make it a Pomodoro: a focus block from now, then a 15-minute break, then the next block.");
    await button(page, "45 minutes focus block").click();
    expect(await text(page, ".status-line")).toBe("T-minus 00:45:00");
    expect(await page.locator(".presets").count()).toBe(0);
    await wait(page, 10 * MIN);
    expect(await text(page, ".status-line")).toBe("T-minus 00:35:00");
    expect(await clock(page)).toBe("00:30:00");
    expect(await page.locator(".focus-arc").count()).toBe(1);
  });

  it("pausing a misc. session asks where it goes, and picking a project files the whole session", async () => {
    const site = project("Website");
    const page = await open({
      projects: [site],
      time_entries: [entry(NOW - 40 * MIN, NOW - 30 * MIN), entry(NOW - 15 * MIN, null, { carriedSec: 600 })],
    });
    await button(page, "Pause").click();
    const dialog = page.locator("dialog[open]");
    expect(await dialog.locator(".dialog-title").textContent()).toBe("Add this session to a task or project?");
    expect(await dialog.locator(".dialog-description").textContent()).toBe(
      "Paused at 00:25:00 as a Misc. session. Add it to something, and it carries on there when you resume.",
    );
    await page.screenshot({ animations: "disabled", path: `${SHOTS}session-prompt-paused.png` });
    await dialog.getByRole("option", { name: "Website" }).click();
    expect(await page.locator("dialog[open]").count()).toBe(0);
    expect(await page.locator(".timeline-row .project-name").allTextContents()).toEqual(["Website", "Website"]);
    expect(await text(page, ".status-line")).toBe("Hold");
    expect(await text(page, ".clock-line")).toBe("Paused just now");
  });

  it("ending a misc. session asks too; Keep as Misc. leaves it; a new project can be made for it", async () => {
    const page = await open({ time_entries: [entry(NOW - 5 * MIN, null)] });
    await button(page, "Pause").click();
    await button(page, "Keep as Misc.").click();
    await button(page, "End").click();
    expect(await text(page, "dialog[open] .dialog-description")).toBe("Recorded 00:05:00 as a Misc. session. Add it to something, or keep it as it is.");
    expect(await text(page, "dialog[open] p.muted")).toBe("No tasks or projects yet. Create one below.");
    await page.screenshot({ animations: "disabled", path: `${SHOTS}session-prompt-ended.png` });
    await button(page, "Keep as Misc.").click();
    expect(await text(page, ".timeline-row .project-name")).toBe("No project");

    await button(page, "Start").click();
    await wait(page, 2 * MIN);
    await button(page, "Pause").click();
    await button(page, "End").click();
    expect(await page.locator("dialog[open]").count()).toBe(0);

    const second = await open({ time_entries: [entry(NOW - 5 * MIN, NOW - 2 * MIN, { hold: "pause" })] });
    await button(second, "End").click();
    await second.getByRole("button", { name: "Create a task/project for this session" }).click();
    await second.getByLabel("Name").fill("Client calls");
    await button(second, "Create and add").click();
    expect(await second.locator("dialog[open]").count()).toBe(0);
    expect(await text(second, ".timeline-row .project-name")).toBe("Client calls");
  });

  it("picking another project while running asks how to switch; the same one changes nothing", async () => {
    const site = project("Website");
    const blog = project("Blog", { color: 5 });
    const hero = task("Hero image", site.id);
    const page = await open({ projects: [site, blog], tasks: [hero], time_entries: [entry(NOW - 65 * MIN, null, { project: site.id, task: hero.id })] });
    expect(await text(page, ".focus-menu .headline")).toBe("Website›Hero image▾");
    const pick = async (name: string) => {
      await page.click(".focus-menu .headline");
      await page.getByRole("menuitem", { name: "Switch to another task or project…" }).click();
      await page.locator("dialog[open]").getByRole("option", { name }).click();
    };
    await pick("Hero image");
    expect(await page.locator("dialog[open]").count()).toBe(0);
    await pick("Blog");
    const dialog = page.locator("dialog[open]");
    expect(await dialog.locator(".dialog-title").textContent()).toBe("Switch the session?");
    expect(await dialog.locator(".dialog-description").textContent()).toBe("This session is recording. Move to Blog, and the 1h 5m so far…");
    expect(await dialog.locator(".choice-title").allTextContents()).toEqual(["Restart the timer", "Record both", "Stop and start new"]);
    await page.screenshot({ animations: "disabled", path: `${SHOTS}session-switch.png` });
    await dialog.getByRole("button", { name: /^Record both/ }).click();
    expect(await text(page, ".focus-menu .headline")).toBe("Blog▾");
    expect(await clock(page)).toBe("01:05:00");
    expect(await text(page, ".clock-line")).toMatch(/^resumed /);
    expect(await rows(page).count()).toBe(2);
  });

  it("while paused, the details show the figures and their editors change nothing", async () => {
    const site = project("Website");
    const page = await open({
      projects: [site],
      time_entries: [entry(NOW - 70 * MIN, NOW - 51 * MIN, { project: site.id, description: "Copy", hold: "pause" })],
    });
    expect(await text(page, ".clock-line")).toBe("Paused for 51 min");
    await page.click(".focus-menu .headline");
    expect(await text(page, ".menu-note")).toBe("Resume the session to change its project or task.");
    await page.getByRole("menuitem", { name: "Session details" }).click();
    const details = page.locator(".details");
    expect(await details.locator("h2").textContent()).toBe("Paused session");
    expect(await details.locator("dt").allTextContents()).toEqual(["Session", "Paused for", "Today"]);
    expect(await details.locator("dd").allTextContents()).toEqual(["00:19:00", "51m", "19m"]);
    expect(await details.locator(".note-text").textContent()).toBe("Copy");
    expect(await details.locator("button.target-button").isDisabled()).toBe(true);
    expect(await details.getByRole("checkbox", { name: "Billable" }).isDisabled()).toBe(true);
    await page.screenshot({ animations: "disabled", path: `${SHOTS}session-paused-details.png` });
    await page.keyboard.press("Escape");
    expect(await details.count()).toBe(0);
  });

  it("running details: the note, the project and billable change the running entry in place", async () => {
    const site = project("Website", { billable: true });
    const page = await open({ projects: [site], time_entries: [entry(NOW - 10 * MIN, null, { billable: false })] });
    await page.click(".focus-menu .headline");
    await page.getByRole("menuitem", { name: "Session details" }).click();
    const details = page.locator(".details");
    expect(await details.locator("dt").allTextContents()).toEqual(["Session", "Started", "Today"]);
    await details.getByLabel("Note").fill("Landing page");
    await details.getByLabel("Note").press("Enter");
    await details.locator("button.target-button").click();
    await page.locator("dialog[open]").getByRole("option", { name: "Website" }).click();
    expect(await page.locator("dialog[open]").count()).toBe(0);
    // Moving the project in place keeps the entry's own billable flag, which stands beside it.
    expect(await details.getByRole("checkbox", { name: "Billable" }).isChecked()).toBe(false);
    expect(await rows(page).count()).toBe(1);
    expect(await text(page, ".timeline-row .row-description")).toBe("Landing page");
    expect(await text(page, ".timeline-row .project-name")).toBe("Website");
    await page.mouse.click(5, 700);
    expect(await details.count()).toBe(0);
  });

  it("a break counts down, then is over: Resume is highlighted and resumes with the seconds carried", async () => {
    const page = await open({
      time_entries: [entry(NOW - 30 * MIN - 330_000, NOW - 330_000, { hold: "break", breakUntil: new Date(NOW + 270_000).toISOString() })],
    });
    expect(await text(page, ".status-line")).toBe("Break · 00:04:30 left");
    expect(await page.locator(".status-line.tone-teal").count()).toBe(1);
    expect(await text(page, ".clock-line")).toBe("Back in 00:04:30");
    expect(await page.locator(".dash.in-span").count()).toBe(10);
    expect(await page.locator(".dash.lit").count()).toBe(5);
    await page.screenshot({ animations: "disabled", path: `${SHOTS}session-break.png` });
    await wait(page, 5 * MIN);
    expect(await text(page, ".status-line")).toBe("Break's over");
    expect(await text(page, ".clock-line")).toBe("Break over by 00:00:30");
    expect(await page.locator(".stage.over").count()).toBe(1);
    expect(await page.locator("button.control.highlight").textContent()).toBe("Resume");
    await page.screenshot({ animations: "disabled", path: `${SHOTS}session-break-over.png` });
    await button(page, "Resume").click();
    expect(await clock(page)).toBe("00:30:00");
    expect(await text(page, ".clock-line")).toMatch(/^resumed /);
  });

  it("the note: Enter saves it and starts, Escape puts back what was saved", async () => {
    const page = await open({ projects: [project("Website")] });
    const note = page.getByLabel("Note");
    await note.fill("Draft");
    await note.press("Escape");
    expect(await note.inputValue()).toBe("");
    await note.fill("  Landing page ");
    await note.press("Enter");
    expect(await text(page, ".status-line")).toBe("In session");
    expect(await text(page, ".timeline-row .row-description")).toBe("Landing page");
    expect(await text(page, ".focus-menu .headline")).toBe("Website▾");
  });

  it("the keyboard: S starts and ends, P pauses and resumes, N adds, G E goes, ? lists them", async () => {
    const page = await open();
    await page.keyboard.press("s");
    expect(await text(page, ".status-line")).toBe("In session");
    await page.keyboard.press("p");
    expect(await text(page, ".status-line")).toBe("Hold");
    await page.keyboard.press("p");
    expect(await text(page, ".status-line")).toBe("In session");
    await page.keyboard.press("s");
    expect(await page.locator(".session-clock.idle").count()).toBe(1);
    await page.keyboard.press("n");
    expect(await text(page, "dialog[open] .dialog-title")).toBe("Add entry");
    await page.keyboard.press("Escape");
    await page.keyboard.press("?");
    const list = await page.locator(".shortcut-list dd").allTextContents();
    expect(list).toEqual(expect.arrayContaining(["Start a session", "Pause the session", "Add an entry", "Find a task or project", "Go to Entries"]));
    await page.keyboard.press("Escape");
    await page.keyboard.press("g");
    await page.keyboard.press("e");
    await page.waitForURL(/\/app\/entries$/);
    expect(await page.title()).toBe("Entries · Wrenfield");
  });
});

describe("where the window opens", () => {
  it("the profile's choice decides what /app shows; the break choice changes the presets' help", async () => {
    const page = await open();
    await page.goto(`${pages.url}/app/settings/profile`);
    await page.selectOption("#profile-layout", "calendar");
    await page.getByLabel("A break until you resume").check();
    // The store writes the profile behind; have it written before the page goes away.
    await page.evaluate(() => window.wrenfield!.store.flush());
    await page.goto(`${pages.url}/app`);
    await page.waitForURL(/\/app\/calendar$/);
    expect(await page.title()).toBe("Calendar · Wrenfield");
    await page.getByRole("link", { name: "Session" }).click();
    expect(await text(page, ".presets .help")).toBe("Start, or pick a focus block in minutes with a break until you resume.");
    await page.goto(`${pages.url}/app/settings/profile`);
    await page.selectOption("#profile-layout", "");
    await page.evaluate(() => window.wrenfield!.store.flush());
    await page.goto(`${pages.url}/app`);
    await page.waitForSelector(".stage");
    expect(new URL(page.url()).pathname).toBe("/app");
    expect(await page.title()).toBe("Session · Wrenfield");
  });

  it("the start screen takes the place of /app in the history, but never of a screen the shell pushed before the redirect", async () => {
    const page = await open();
    await page.evaluate(() => {
      window.wrenfield!.store.profile.update({ layoutMode: "insights" });
      return window.wrenfield!.store.flush();
    });
    await page.goto(`${pages.url}/app/entries`);
    await page.goto(`${pages.url}/app`);
    await page.waitForSelector(".insights-page");
    await page.goBack();
    expect(new URL(page.url()).pathname).toBe("/app/entries");

    // The shell's push lands as the loaded store's screen replaces "Loading…": the frame is drawn,
    // its effects (the redirect among them) have not run yet.
    await page.context().addInitScript(() => {
      const remove = Node.prototype.removeChild;
      Node.prototype.removeChild = function <T extends Node>(this: Node, child: T): T {
        const removed = remove.call(this, child) as T;
        if (!("shellPushed" in window) && this instanceof Element && this.matches("main.content") && child instanceof Element && child.matches("p.muted")) {
          Object.assign(window, { shellPushed: true });
          history.pushState(null, "", "/app/calendar");
          dispatchEvent(new PopStateEvent("popstate"));
        }
        return removed;
      };
    });
    await page.goto(`${pages.url}/app`);
    await page.waitForSelector(".calendar-page, .insights-page");
    expect(await page.evaluate(() => "shellPushed" in window)).toBe(true);
    expect(new URL(page.url()).pathname).toBe("/app/calendar");
    expect(await page.title()).toBe("Calendar · Wrenfield");
    await page.goBack();
    await page.waitForURL(/\/app\/insights$/);
  });
});

describe("the session screen as it looks", () => {
  it.each(["light", "dark"] as const)("in %s: idle, running on a block, paused, and on a long name", async (scheme) => {
    const site = project("Website relaunch", { color: 2 });
    const long = project(`A project whose name goes on ${"and on ".repeat(40)}`, { color: 4 });
    const hero = task("Hero image", site.id);
    const page = await open(
      {
        projects: [site, long],
        tasks: [hero],
        time_entries: [
          entry(NOW - 5 * 3_600_000, NOW - 4 * 3_600_000, { project: site.id, task: hero.id, description: "Sketches" }),
          entry(NOW - 4 * 3_600_000, NOW - 3.5 * 3_600_000, { project: long.id, description: "x".repeat(2000), source: "claude_code" }),
          entry(NOW - 26 * 3_600_000, NOW - 25 * 3_600_000, { project: site.id, description: "Yesterday", carriedSec: 600 }),
        ],
      },
      scheme,
    );
    await page.screenshot({ animations: "disabled", path: `${SHOTS}session-idle-${scheme}.png`, fullPage: true });
    await button(page, "30 minutes focus block").click();
    await wait(page, 754_000);
    await page.screenshot({ animations: "disabled", path: `${SHOTS}session-running-${scheme}.png` });
    // The long name's row keeps its controls inside the window.
    const remove = page.locator(".timeline-row").nth(2).getByRole("button", { name: "Delete" });
    const box = (await remove.boundingBox())!;
    expect(box.x + box.width).toBeLessThanOrEqual(1100);
    await button(page, "Pause").click();
    await page.screenshot({ animations: "disabled", path: `${SHOTS}session-paused-${scheme}.png` });
  });

  it("in a narrow window: the sidebar is a bar on top, the dial shrinks, rows keep their controls in view", async () => {
    const site = project("Website relaunch", { color: 2 });
    const hero = task("Hero image with a rather long title for a task", site.id);
    const page = await openSeeded(
      pages,
      "/app",
      ".stage",
      { projects: [site], tasks: [hero], time_entries: [entry(NOW - 5 * 3_600_000, NOW - 4 * 3_600_000, { project: site.id, task: hero.id, description: "Sketches" })] },
      { scheme: "dark", viewport: { width: 420, height: 760 } },
    );
    await button(page, "45 minutes focus block").click();
    await wait(page, 754_000);
    await page.screenshot({ animations: "disabled", path: `${SHOTS}session-narrow-dark.png` });
    for (const control of [page.locator(".orbit-wrap"), button(page, "Pause"), page.locator(".timeline-row").first().getByRole("button", { name: "Delete" })]) {
      const box = (await control.boundingBox())!;
      expect(box.x + box.width).toBeLessThanOrEqual(420);
    }
    expect(await page.locator(".sidebar").evaluate((nav) => nav.getBoundingClientRect().height)).toBeLessThan(80);
  });
});
