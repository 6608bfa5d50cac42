// The task screens against the real local store in Chromium: quick entry, the lists, the editor,
// ordering, project pages, timing and reminders.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { SHOTS, usePages } from "./pages.ts";

// Monday 10 March 2025, 09:00 in the pages' zone (UTC).
const NOW = Date.UTC(2025, 2, 10, 9, 0);
const TODAY = "2025-03-10";

const pages = usePages();

let serial = 0;
const id = (prefix: string) => `${prefix}${String(++serial).padStart(15 - prefix.length, "0")}`;
const stamp = { created: "2025-03-01T08:00:00.000Z", updated: "2025-03-01T08:00:00.000Z", owner: "" };

interface Seed {
  clients?: Record<string, unknown>[];
  projects?: Record<string, unknown>[];
  tasks?: Record<string, unknown>[];
  time_entries?: Record<string, unknown>[];
}

/**
 * Opens a page of the web application on a store holding `seed`: the values are put where the
 * store reads first (local storage), and the page is loaded again.
 */
async function openWith(
  path: string,
  seed: Seed = {},
  { scheme = "light", now = NOW, permission = "default" }: { scheme?: "light" | "dark"; now?: number | null; permission?: NotificationPermission } = {},
): Promise<Page> {
  const page = await pages.open("/app/tasks/inbox", null, now === null ? { scheme } : { scheme, now });
  await page.waitForSelector(".tasks-page");
  await page.context().addInitScript(fakeNotifications, permission);
  await page.evaluate((values) => {
    for (const [name, records] of Object.entries(values)) localStorage.setItem(`nimbic.local.v1.${name}`, JSON.stringify(records));
  }, seed);
  await page.goto(new URL(path, page.url()).toString());
  await page.waitForSelector(".tasks-page");
  return page;
}

declare global {
  interface Window {
    shownNotifications: { title: string; body: string }[];
    permissionAsked: number;
  }
}

/** Runs in the page: a stand-in for the system's notifications that records what is shown. */
function fakeNotifications(startingPermission: NotificationPermission): void {
  window.shownNotifications = [];
  window.permissionAsked = 0;
  let permission = startingPermission;
  class FakeNotification {
    static get permission() {
      return permission;
    }
    static requestPermission() {
      window.permissionAsked++;
      permission = "granted";
      return Promise.resolve(permission);
    }
    onclick: (() => void) | null = null;
    constructor(title: string, options: { body?: string } = {}) {
      window.shownNotifications.push({ title, body: options.body ?? "" });
    }
  }
  Object.defineProperty(window, "Notification", { value: FakeNotification, configurable: true });
}

const task = (title: string, fields: Record<string, unknown> = {}) => ({ id: id("t"), ...stamp, title, position: ++serial, ...fields });
const titles = (page: Page, scope = "") => page.locator(`${scope} .task-row .task-row-title`).allTextContents();

/** Goes to another list the way a person does, through its link, and waits for it. */
async function showList(page: Page, list: string): Promise<void> {
  await page.click(`a[href='/app/tasks/${list}']`);
  await page.waitForSelector(`.tasks-page[data-list=${list}]`);
}

describe("quick entry", () => {
  it("captures three to-dos from one opening and each lands in its list", async () => {
    const page = await openWith("/app/tasks/inbox");
    await page.keyboard.press("q");
    const line = page.getByRole("textbox", { name: "To-do" });
    await line.fill("Call Anna tomorrow at 3pm #phone");
    expect(await page.locator(".quick-reading").textContent()).toBe("Reads “tomorrow at 3pm” as Tue, Mar 11 · 15:00");
    await page.screenshot({ path: `${SHOTS}tasks-quick-entry.png` });
    await line.press("Shift+Enter");
    await page.getByText("Added “Call Anna” to Upcoming.").waitFor();
    await line.fill("Buy milk");
    expect(await page.locator(".quick-reading").textContent()).toBe("End with a day or time — “tomorrow”, “fri 3pm”, “in 2 weeks” — or add #tags");
    await line.press("Shift+Enter");
    await page.getByText("Added “Buy milk” to Inbox.").waitFor();
    await line.fill("Plan the trip someday");
    await line.press("Enter");
    await page.locator("dialog").waitFor({ state: "detached" });

    expect(await titles(page)).toEqual(["Buy milk"]);
    await showList(page, "upcoming");
    const tomorrow = page.locator("section", { has: page.getByRole("heading", { name: /Tomorrow/ }) });
    expect(await tomorrow.locator(".task-row-title").allTextContents()).toEqual(["Call Anna"]);
    expect(await tomorrow.locator(".task-tag").allTextContents()).toEqual(["phone"]);
    expect(await tomorrow.locator(".task-reminder").textContent()).toContain("15:00");
    await showList(page, "someday");
    expect(await titles(page)).toEqual(["Plan the trip"]);
  });
});

describe("quick entry defaults", () => {
  it("a project page fills in the project, This Evening the evening", async () => {
    const project = { id: id("p"), ...stamp, name: "Garden", color: 2, status: "active" };
    const page = await openWith(`/app/projects/${project.id}`, { projects: [project] });
    await page.getByRole("button", { name: "New to-do" }).click();
    expect(await page.getByRole("combobox", { name: "Project or client" }).inputValue()).toBe(`p:${project.id}`);
    await page.getByRole("textbox", { name: "To-do" }).fill("Plant tulips #spring");
    await page.getByRole("textbox", { name: "To-do" }).press("Enter");
    await page.locator(".task-row", { hasText: "Plant tulips" }).waitFor();

    await showList(page, "today");
    await page.getByRole("button", { name: "New to-do for this evening" }).click();
    await page.getByRole("textbox", { name: "To-do" }).fill("Read at 9pm");
    expect(await page.locator(".quick-reading").textContent()).toBe("Reads “at 9pm” as Today · 21:00");
    await page.getByRole("textbox", { name: "To-do" }).press("Enter");
    const evening = page.locator("section", { has: page.getByRole("heading", { name: "This Evening" }) });
    await evening.locator(".task-row", { hasText: "Read" }).waitFor();
    expect(await evening.locator(".task-reminder").textContent()).toContain("21:00");
  });
});

describe("screens", () => {
  it("Today and a project page, light and dark", async () => {
    const client = { id: id("c"), ...stamp, name: "Harbour & Finch" };
    const headings = [
      { id: id("h"), title: "Design", position: 1, archived: false },
      { id: id("h"), title: "Launch", position: 2, archived: false },
    ];
    const project = { id: id("p"), ...stamp, name: "Website relaunch", client: client.id, color: 3, status: "active", billable: true, headings };
    const errands = { id: id("p"), ...stamp, name: "Household", color: 2, status: "active" };
    const tasks = [
      task("Review the homepage wireframes with the whole team before Thursday's call, including the long footer", { project: project.id, heading: headings[0]!.id, when: TODAY, todayPosition: 1, tags: ["design", "review"], checklist: [{ id: "a1", title: "Hero", done: true }, { id: "a2", title: "Footer", done: false }], estimateMin: 90 }),
      task("Send the invoice for February", { client: client.id, when: "2025-03-07", todayPosition: 2, dueDate: "2025-03-08" }),
      task("Water the plants", { project: errands.id, when: TODAY, todayPosition: 3, repeat: { unit: "day", every: 3, mode: "schedule" } }),
      task("Call the plumber", { project: errands.id, dueDate: TODAY, reminderAt: "2025-03-10T16:30:00.000Z" }),
      task("Read the contract", { when: TODAY, evening: true, todayPosition: 4, notes: "Page 4 especially" }),
      task("Write launch announcement", { project: project.id, heading: headings[1]!.id }),
      task("Pick a colour palette", { project: project.id, heading: headings[0]!.id, done: true, completedAt: "2025-03-09T10:00:00.000Z" }),
      task("Set up analytics", { project: project.id }),
    ];
    const entries = [{ id: id("e"), ...stamp, project: project.id, task: tasks[0]!.id, start: "2025-03-09T09:00:00.000Z", end: "2025-03-09T10:25:00.000Z", durationSec: 5100 }];
    for (const scheme of ["light", "dark"] as const) {
      const page = await openWith("/app/tasks/today", { clients: [client], projects: [project, errands], tasks, time_entries: entries }, { scheme });
      await page.screenshot({ path: `${SHOTS}tasks-today-${scheme}.png` });
      await page.goto(new URL(`/app/projects/${project.id}`, page.url()).toString());
      await page.waitForSelector(".project-page");
      await page.screenshot({ path: `${SHOTS}tasks-project-${scheme}.png` });
    }
  });

  it("every list, light and dark, with long names and an empty list; a row's controls stay in view", async () => {
    const long = "Untangle".repeat(60);
    const project = { id: id("p"), ...stamp, name: `A project whose name goes on ${"and on ".repeat(40)}`, color: 4, status: "active" };
    const tasks = [
      task(long, { project: project.id, tags: ["a-rather-long-tag-name"], dueDate: "2025-03-20" }),
      task("Renew the passport", { when: "2025-03-12", reminderAt: "2025-03-12T08:00:00.000Z" }),
      task("Book the dentist", { when: "2025-04-02" }),
      task("Learn to sail", { when: "someday", project: project.id }),
      task("Filed the taxes", { done: true, completedAt: "2025-03-09T10:00:00.000Z" }),
      task("Old idea", { canceled: true, completedAt: "2025-02-20T10:00:00.000Z" }),
    ];
    for (const scheme of ["light", "dark"] as const) {
      const page = await openWith("/app/tasks/inbox", { projects: [project], tasks }, { scheme });
      await page.waitForSelector(".empty-list");
      await page.screenshot({ path: `${SHOTS}tasks-inbox-empty-${scheme}.png` });
      for (const list of ["upcoming", "anytime", "someday", "logbook"]) {
        await showList(page, list);
        await page.screenshot({ path: `${SHOTS}tasks-${list}-${scheme}.png` });
      }
      if (scheme === "dark") {
        await page.getByRole("button", { name: "Restore “Old idea”" }).click();
        await showList(page, "inbox");
        expect(await titles(page)).toEqual(["Old idea"]);
      }
      await showList(page, "anytime");
      expect(await page.locator(".section-head h2").first().evaluate((h2) => h2.scrollWidth <= h2.clientWidth)).toBe(true);
      const width = page.viewportSize()!.width;
      const play = await page.locator(".task-row .task-play").first().boundingBox();
      expect(play!.x + play!.width).toBeLessThanOrEqual(width);
      expect(await page.locator(".task-row .task-main").first().getAttribute("title")).toBe(long);

      // The desktop's native drop-downs never get a name whole.
      await page.locator(".task-row .task-main").first().click();
      const options = await page.locator(".task-editor option, .task-editor optgroup").evaluateAll((all) => all.map((o) => (o as HTMLOptionElement).label || o.textContent || ""));
      expect(Math.max(...options.map((text) => text.length))).toBeLessThanOrEqual(60);
      await page.screenshot({ path: `${SHOTS}tasks-editor-long-${scheme}.png` });
    }
  });
});

describe("completing", () => {
  it("a repeating task stays ticked for a moment, can be taken back, then makes its next instance", async () => {
    const standup = task("Stand-up notes", { when: TODAY, todayPosition: 1, repeat: { unit: "day", every: 1, mode: "schedule" }, checklist: [{ id: "c1", title: "Yesterday", done: true }] });
    const page = await openWith("/app/tasks/today", { tasks: [standup] });
    const row = page.locator(".task-row", { hasText: "Stand-up notes" });
    await row.getByRole("checkbox").check();
    expect(await row.getAttribute("class")).toContain("struck");
    await page.getByRole("button", { name: "Undo" }).click();
    expect(await row.getByRole("checkbox").isChecked()).toBe(false);

    await row.getByRole("checkbox").check();
    await row.waitFor({ state: "detached", timeout: 5000 });
    await showList(page, "upcoming");
    const tomorrow = page.locator("section", { has: page.getByRole("heading", { name: /Tomorrow/ }) });
    expect(await tomorrow.locator(".task-row-title").allTextContents()).toEqual(["Stand-up notes"]);
    expect(await tomorrow.locator(".task-checklist").textContent()).toContain("0/1");
    await showList(page, "logbook");
    const done = page.locator(".task-row", { hasText: "Stand-up notes" });
    expect(await done.getByRole("checkbox").isChecked()).toBe(true);
    await done.getByRole("checkbox").click();
    await done.waitFor({ state: "detached" });
    await showList(page, "today");
    expect(await titles(page)).toEqual(["Stand-up notes"]);
  });
});

describe("ordering", () => {
  it("drags within Today and into This Evening, and moves with the keyboard", async () => {
    const tasks = ["First", "Second", "Third"].map((title, i) => task(title, { when: TODAY, todayPosition: i + 1 }));
    const page = await openWith("/app/tasks/today", { tasks });
    const row = (title: string) => page.locator(".task-row", { hasText: title });
    await row("Third").dragTo(row("First"), { targetPosition: { x: 200, y: 4 } });
    await page.waitForFunction(() => document.querySelector(".task-row .task-row-title")?.textContent === "Third");
    expect(await titles(page)).toEqual(["Third", "First", "Second"]);

    await row("First").locator(".task-main").focus();
    await page.keyboard.press("Alt+ArrowDown");
    await page.waitForFunction(() => [...document.querySelectorAll(".task-row-title")].map((e) => e.textContent).join() === "Third,Second,First");
    expect(await page.evaluate(() => document.activeElement?.closest(".task-row")?.textContent)).toContain("First");

    await row("Second").dragTo(page.getByRole("heading", { name: "This Evening" }));
    const evening = page.locator("section", { has: page.getByRole("heading", { name: "This Evening" }) });
    await evening.locator(".task-row").waitFor();
    expect(await evening.locator(".task-row-title").allTextContents()).toEqual(["Second"]);
  });

  it("drags onto a heading of the project page and reorders inside it", async () => {
    const heading = { id: id("h"), title: "Later", position: 1, archived: false };
    const project = { id: id("p"), ...stamp, name: "Garden", color: 2, status: "active", headings: [heading] };
    const tasks = [task("Dig", { project: project.id }), task("Plant", { project: project.id }), task("Water", { project: project.id, heading: heading.id })];
    const page = await openWith(`/app/projects/${project.id}`, { projects: [project], tasks });
    const later = page.locator("section", { has: page.getByRole("heading", { name: "Later" }) });
    await page.locator(".task-row", { hasText: "Dig" }).dragTo(later.getByRole("heading", { name: "Later" }));
    await later.locator(".task-row", { hasText: "Dig" }).waitFor();
    expect(await later.locator(".task-row-title").allTextContents()).toEqual(["Water", "Dig"]);
    await later.locator(".task-row", { hasText: "Dig" }).dragTo(later.locator(".task-row", { hasText: "Water" }), { targetPosition: { x: 200, y: 4 } });
    await expectEventually(async () => (await later.locator(".task-row-title").allTextContents()).join(), "Dig,Water");
    expect(await titles(page)).toEqual(["Plant", "Dig", "Water"]);
  });

  it("drags onto a project and a list in the sidebar", async () => {
    const taxes = { id: id("p"), ...stamp, name: "Taxes", color: 5, status: "active" };
    const idle = { id: id("p"), ...stamp, name: "Idle", color: 6, status: "active" };
    const page = await openWith("/app/tasks/inbox", { projects: [taxes, idle], tasks: [task("Sort receipts"), task("File the return", { project: taxes.id })] });
    const sidebarProjects = page.getByRole("list", { name: "Projects with open to-dos" });
    expect(await sidebarProjects.locator(".nav-label").allTextContents()).toEqual(["Taxes"]);

    await page.locator(".task-row", { hasText: "Sort receipts" }).dragTo(sidebarProjects.getByRole("link", { name: /Taxes/ }));
    await page.locator(".task-row").waitFor({ state: "detached" });
    await sidebarProjects.getByRole("link", { name: /Taxes/ }).click();
    await page.waitForSelector(".project-page");
    expect(await titles(page)).toEqual(["File the return", "Sort receipts"]);
    expect(await sidebarProjects.locator(".nav-count").textContent()).toBe("2");

    await page.locator(".task-row", { hasText: "Sort receipts" }).dragTo(page.getByRole("list", { name: "Task lists" }).getByRole("link", { name: /Today/ }));
    await showList(page, "today");
    expect(await titles(page)).toEqual(["Sort receipts"]);
  });
});

/** Waits until `read` gives `expected` (the page redraws after the store has changed). */
async function expectEventually(read: () => Promise<string>, expected: string): Promise<void> {
  const deadline = Date.now() + 5000;
  let last = await read();
  while (last !== expected && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 50));
    last = await read();
  }
  expect(last).toBe(expected);
}

describe("the editor", () => {
  it("edits every field in place, through the store", async () => {
    const heading = { id: id("h"), title: "Drafts", position: 1, archived: false };
    const project = { id: id("p"), ...stamp, name: "Quarterly report", color: 4, status: "active", headings: [heading] };
    const page = await openWith("/app/tasks/inbox", { projects: [project], tasks: [task("Report")] });
    await page.locator(".task-row .task-main").click();
    const editor = page.locator(".task-editor");
    await editor.getByRole("textbox", { name: "Title" }).fill("Write the report");
    await editor.getByRole("textbox", { name: "Notes" }).fill("Numbers from finance");
    const item = editor.getByRole("textbox", { name: "Add a checklist item" });
    for (const title of ["Outline", "Draft"]) {
      await item.fill(title);
      await item.press("Enter");
    }
    await editor.getByRole("checkbox", { name: "Tick “Outline”" }).check();
    await editor.getByRole("button", { name: "Move “Draft” up" }).click();
    expect(await editor.locator(".checklist input[aria-label=Item]").evaluateAll((inputs) => inputs.map((i) => (i as HTMLInputElement).value))).toEqual(["Draft", "Outline"]);
    await editor.getByRole("button", { name: "Delete “Outline”" }).click();
    await editor.getByRole("combobox", { name: "Add a tag" }).fill("work");
    await editor.getByRole("combobox", { name: "Add a tag" }).press("Enter");
    const typed = editor.getByRole("textbox", { name: "Type a day" });
    await typed.fill("fri 3pm");
    expect(await editor.locator(".editor-field .help").first().textContent()).toBe("Reads “fri 3pm” as Fri, Mar 14 · 15:00");
    await typed.press("Enter");
    await editor.getByLabel("Due", { exact: true }).fill("2025-03-17");
    await editor.getByRole("textbox", { name: "Estimate" }).fill("1h 30m");
    await editor.getByRole("textbox", { name: "Estimate" }).press("Enter");
    await editor.getByRole("combobox", { name: "Project or client" }).selectOption({ label: "Quarterly report" });
    await editor.getByRole("combobox", { name: "Heading" }).selectOption({ label: "Drafts" });
    await editor.getByRole("checkbox", { name: "Repeats" }).check();
    await editor.getByRole("button", { name: "Monday" }).click();
    expect(await editor.locator(".repeat-field .help").textContent()).toBe("Repeats every week on Monday. Next: Mon, Mar 17.");
    expect(await page.evaluate(() => window.permissionAsked)).toBe(1);
    await page.screenshot({ path: `${SHOTS}tasks-editor.png`, fullPage: true });
    await editor.getByRole("button", { name: "Done" }).click();

    // Scheduled for Friday now: the row went to Upcoming.
    await showList(page, "upcoming");
    const row = page.locator(".task-row", { hasText: "Write the report" });
    expect(await row.locator(".task-marks").textContent()).toBe("Quarterly reportworkFridayDue Mon, Mar 17 0/1~1h 30m Friday 15:00");
    expect(await row.locator(".task-repeat").getAttribute("aria-label")).toBe("Repeats every week on Monday");
    await row.locator(".task-main").click();
    expect(await page.getByRole("textbox", { name: "Notes" }).inputValue()).toBe("Numbers from finance");
    await page.keyboard.press("Escape");
    await page.locator(".task-editor").waitFor({ state: "detached" });
  });

  it("refuses what the store refuses, keeping the field", async () => {
    const page = await openWith("/app/tasks/inbox", { tasks: [task("Keep me")] });
    await page.locator(".task-row .task-main").click();
    const title = page.getByRole("textbox", { name: "Title" });
    await title.fill("   ");
    await page.getByRole("textbox", { name: "Estimate" }).fill("soon");
    await page.getByRole("textbox", { name: "Estimate" }).press("Enter");
    expect(await page.getByRole("alert").textContent()).toBe("Type an estimate such as 30m, 1h 15m or 1:30.");
    await title.press("Enter");
    expect(await page.getByRole("alert").textContent()).toBe("A task needs a title.");
    expect(await page.locator(".task-editor").count()).toBe(1);
  });
});

describe("project pages", () => {
  it("adds, renames, moves and archives headings; clears done; completes and restores; shows the time so far", async () => {
    const heading = { id: id("h"), title: "Design", position: 1, archived: false };
    const project = { id: id("p"), ...stamp, name: "Website", color: 3, status: "active", headings: [heading] };
    const tasks = [task("Sketch", { project: project.id, heading: heading.id }), task("Old draft", { project: project.id, done: true, completedAt: "2025-03-09T10:00:00.000Z" })];
    const entries = [{ id: id("e"), ...stamp, project: project.id, task: tasks[0]!.id, start: "2025-03-09T09:00:00.000Z", end: "2025-03-09T11:05:00.000Z", durationSec: 7500 }];
    const page = await openWith(`/app/projects/${project.id}`, { projects: [project], tasks, time_entries: entries });
    const confirm = (button: string) => page.getByRole("dialog").getByRole("button", { name: button }).click();
    expect(await page.locator(".project-facts").textContent()).toContain("1 of 2 done");
    expect(await page.locator(".project-facts").textContent()).toContain("Time so far: 2h 5m");

    await page.getByRole("button", { name: "Add heading" }).click();
    await page.getByRole("textbox", { name: "New heading" }).fill("Launch");
    await page.getByRole("textbox", { name: "New heading" }).press("Enter");
    const headings = () => page.locator(".section-head h2").allTextContents();
    await expectEventually(async () => (await headings()).join(), "Design,Launch");
    await page.getByRole("button", { name: "Move “Launch” up" }).click();
    await expectEventually(async () => (await headings()).join(), "Launch,Design");
    await page.locator("section", { has: page.getByRole("heading", { name: "Launch" }) }).getByRole("button", { name: "Rename" }).click();
    await page.getByRole("textbox", { name: "Heading title" }).fill("Go live");
    await page.getByRole("textbox", { name: "Heading title" }).press("Enter");
    await expectEventually(async () => (await headings()).join(), "Go live,Design");

    await page.locator("section", { has: page.getByRole("heading", { name: "Design" }) }).getByRole("button", { name: "Archive" }).click();
    expect(await page.getByRole("dialog").textContent()).toContain("Its open to-do is marked done.");
    await confirm("Archive");
    await expectEventually(async () => (await headings()).join(), "Go live");
    expect(await page.locator(".project-facts").textContent()).toContain("2 of 2 done");
    await page.getByRole("button", { name: "Clear done" }).click();
    await confirm("Clear");
    await expectEventually(async () => (await page.locator(".project-facts").textContent()) ?? "", "0 of 0 doneTime so far: 2h 5m");

    await page.getByRole("button", { name: "Complete project" }).click();
    await page.locator(".badge", { hasText: "Completed" }).waitFor();
    await page.getByRole("button", { name: "Restore project" }).click();
    await page.getByRole("button", { name: "Complete project" }).waitFor();
  });
});

describe("timing and reminders", () => {
  it("the play button starts a session on the task and its project; the row shows the time recorded", async () => {
    const project = { id: id("p"), ...stamp, name: "Website", color: 3, status: "active" };
    const write = task("Write copy", { project: project.id });
    const entries = [{ id: id("e"), ...stamp, project: project.id, task: write.id, start: "2025-03-09T09:00:00.000Z", end: "2025-03-09T09:25:00.000Z", durationSec: 1500 }];
    const page = await openWith("/app/tasks/anytime", { projects: [project], tasks: [write], time_entries: entries });
    const row = page.locator(".task-row", { hasText: "Write copy" });
    expect(await row.locator(".task-recorded").textContent()).toBe("25m");
    await row.getByRole("button", { name: "Start a session on “Write copy”" }).click();
    await row.getByRole("button", { name: "Pause the session on “Write copy”" }).waitFor();
    await page.click("a[href='/app/focus']");
    await page.getByText("In session").waitFor();
    expect(await page.locator(".focus-menu .headline").textContent()).toMatch(/Website.*Write copy/);
  });

  it("notifies when a reminder comes while the window is open, and marks the task", async () => {
    const soon = Date.now() + 6000;
    const today = new Date(soon).toISOString().slice(0, 10);
    const page = await openWith("/app/tasks/today", { tasks: [task("Call Anna", { when: today, todayPosition: 1, reminderAt: new Date(soon).toISOString() }), task("Earlier", { when: today, reminderAt: new Date(Date.now() - 60_000).toISOString() })] }, { now: null, permission: "granted" });
    await page.waitForFunction(() => window.shownNotifications.length > 0, null, { timeout: 20_000 });
    expect(await page.evaluate(() => window.shownNotifications)).toEqual([{ title: "Call Anna", body: "Reminder" }]);
    await page.locator(".task-row", { hasText: "Call Anna" }).locator(".task-reminder.due").waitFor();
  });
});
