// The timeline and the entry editor against the real store in Chromium: adding an entry by
// hand, the editor's checks and its duration field, editing, continue, duplicate, delete with
// Undo, search, and a long history that loads as it scrolls.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { SHOTS, usePages } from "./pages.ts";
import { DAY_MS, entry, HOUR_MS as HOUR, openSeeded, project, task, TEST_NOW as NOW } from "./store-seed.ts";

const pages = usePages();

const open = (values: Record<string, unknown> = {}, scheme: "light" | "dark" = "light") => openSeeded(pages, "/app/entries", ".entries-screen", values, { scheme });

const rows = (page: Page) => page.locator(".timeline-row");
const editor = (page: Page) => page.locator("dialog[open]");
const field = (page: Page, label: string) => editor(page).getByLabel(label, { exact: true });
const error = (page: Page) => editor(page).locator(".error").textContent();

describe("adding and editing entries", () => {
  it("adds a forgotten entry by hand: the duration moves the end, the grid snaps the times", async () => {
    const site = project("Website");
    const page = await open({ projects: [site], tasks: [task("Hero image", site.id)] });
    await page.getByRole("button", { name: "Add entry" }).click();
    expect(await editor(page).locator(".dialog-title").textContent()).toBe("Add entry");
    await field(page, "Description").fill("Kick-off call");
    await editor(page).locator(".target-button").click();
    await page.keyboard.type("hero");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    expect(await editor(page).locator(".target-button").textContent()).toBe("Website›Hero image▾");
    await field(page, "Start date").fill("2025-03-07");
    await field(page, "Start time").fill("9:07");
    await field(page, "Start time").blur();
    expect(await field(page, "Start time").inputValue()).toBe("9:05");
    for (const [typed, end] of [["1h30", "10:35"], ["90", "10:35"], ["1,5", "10:35"], ["1:07", "10:10"]]) {
      await field(page, "Duration").fill(typed!);
      expect(await field(page, "End time").inputValue()).toBe(end);
    }
    expect(await field(page, "End date").inputValue()).toBe("2025-03-07");
    await field(page, "Duration").press("Enter");
    expect(await editor(page).count()).toBe(0);
    const row = page.locator("[aria-label='Friday 7 March'] .timeline-row");
    expect(await row.locator(".row-times").textContent()).toBe("9:05–10:10");
    expect(await row.locator(".row-duration").textContent()).toBe("1:05");
    expect(await row.locator(".row-description").textContent()).toBe("Kick-off call");
  });

  it("says what is wrong: an end before the start, an overlap with the running entry, an unreadable duration", async () => {
    const page = await open({ time_entries: [entry(NOW - HOUR, null, { description: "Running" })] });
    await page.keyboard.press("n");
    // A new entry ends where the running one began.
    expect(await field(page, "End time").inputValue()).toBe("13:00");
    await field(page, "End time").fill("8:00");
    await field(page, "End time").press("Enter");
    expect(await error(page)).toBe("The end is before the start.");
    expect(await field(page, "End time").getAttribute("aria-invalid")).toBe("true");
    await field(page, "End time").fill("13:30");
    await field(page, "End time").press("Enter");
    expect(await error(page)).toBe("This overlaps the running entry, which started at 13:00.");
    await field(page, "End time").fill("");
    await field(page, "End time").press("Enter");
    expect(await error(page)).toBe("Enter an end: only the running entry can be left open.");
    await field(page, "Duration").fill("soon");
    await field(page, "Duration").press("Enter");
    expect(await error(page)).toBe("Couldn't read that duration: try 1h30, 90, 1,5 or 1:05.");
    await page.screenshot({ animations: "disabled", path: `${SHOTS}entry-editor-error.png` });
    await page.keyboard.press("Escape");
    expect(await editor(page).count()).toBe(0);
    expect(await rows(page).count()).toBe(1);
  });

  it("edits an entry from its row; the running entry keeps its open end", async () => {
    const page = await open({
      time_entries: [entry(NOW - 3 * HOUR, NOW - 2 * HOUR, { description: "Draft" }), entry(NOW - HOUR, null, { description: "Live" })],
    });
    await page.getByRole("button", { name: /^Edit No project · Draft/ }).click();
    await field(page, "Description").fill("Draft two");
    await field(page, "End time").fill("12:30");
    await editor(page).getByRole("button", { name: "Save" }).click();
    expect(await page.locator(".timeline-row").nth(1).locator(".row-times").textContent()).toBe("11:00–12:30");
    expect(await page.locator(".timeline-row").nth(1).locator(".row-description").textContent()).toBe("Draft two");

    await page.getByRole("button", { name: /^Edit No project · Live/ }).click();
    expect(await field(page, "End time").inputValue()).toBe("");
    await field(page, "Start time").fill("12:45");
    await editor(page).getByRole("button", { name: "Save" }).click();
    expect(await page.locator(".timeline-row.running .row-times").textContent()).toBe("12:45–now");
  });
});

describe("row actions", () => {
  it("delete offers Undo, which puts the entry back; duplicate adds a copy; continue starts it again", async () => {
    const site = project("Website");
    const page = await open({ projects: [site], time_entries: [entry(NOW - 3 * HOUR, NOW - 2 * HOUR, { project: site.id, description: "Copy" })] });
    const row = rows(page).first();
    await row.getByRole("button", { name: "Delete" }).click();
    expect(await rows(page).count()).toBe(0);
    expect(await page.locator(".toast-message").textContent()).toBe("Entry deleted.");
    await page.getByRole("button", { name: "Undo" }).click();
    expect(await rows(page).count()).toBe(1);
    expect(await rows(page).first().locator(".row-description").textContent()).toBe("Copy");

    await rows(page).first().getByRole("button", { name: "Duplicate" }).click();
    expect(await rows(page).count()).toBe(2);
    await page.getByRole("button", { name: "Undo" }).click();
    expect(await rows(page).count()).toBe(1);

    await rows(page).first().getByRole("button", { name: "Continue" }).click();
    expect(await rows(page).count()).toBe(2);
    expect(await page.locator(".timeline-row.running .row-description").textContent()).toBe("Copy");
    expect(await page.locator(".timeline-row.running .project-name").textContent()).toBe("Website");
    // The toast leaves by itself.
    await rows(page).nth(1).getByRole("button", { name: "Delete" }).click();
    await page.clock.runFor(7000);
    expect(await page.locator(".toast").count()).toBe(0);
  });

  it("marks Claude Code time and carried sessions; long texts end in an ellipsis and keep the controls in view", async () => {
    const long = project(`Project ${"with a very long name ".repeat(300)}`);
    const page = await open({
      projects: [long],
      time_entries: [
        entry(NOW - 2 * HOUR, NOW - HOUR, { project: long.id, description: "y".repeat(10_000), source: "claude_code" }),
        entry(NOW - 4 * HOUR, NOW - 3 * HOUR, { carriedSec: 900 }),
      ],
    });
    const first = rows(page).first();
    expect(await first.getByRole("img", { name: "Tracked from Claude Code" }).count()).toBe(1);
    expect(await rows(page).nth(1).getByRole("img", { name: "Carried on from earlier in the session" }).count()).toBe(1);
    const box = (await first.getByRole("button", { name: "Delete" }).boundingBox())!;
    expect(box.x + box.width).toBeLessThanOrEqual(1100);
    expect((await first.boundingBox())!.height).toBeLessThan(60);
    expect(await first.locator(".row-main").getAttribute("title")).toContain("y".repeat(10_000));
  });
});

describe("the list", () => {
  it("keeps the times in their column on a 12-hour clock", async () => {
    const page = await openSeeded(pages, "/app/entries", ".entries-screen", { time_entries: [entry(NOW - 4 * HOUR + 8 * 60_000, NOW - 2 * HOUR - 15 * 60_000)] }, { locale: "en-US" });
    const times = (await rows(page).first().locator(".row-times").boundingBox())!;
    const duration = (await rows(page).first().locator(".row-duration").boundingBox())!;
    expect(await rows(page).first().locator(".row-times").textContent()).toBe("10:08 AM–11:45 AM");
    const width = await rows(page).first().locator(".row-times").evaluate((element) => element.scrollWidth);
    expect(width).toBeLessThanOrEqual(times.width + 1);
    expect(times.x + times.width).toBeLessThanOrEqual(duration.x);
  });

  it("groups by day with totals, loads earlier days as it scrolls, and searches every entry", async () => {
    const site = project("Website");
    const values = {
      projects: [site],
      time_entries: Array.from({ length: 300 }, (_, i) =>
        entry(NOW - (i + 1) * DAY_MS, NOW - (i + 1) * DAY_MS + HOUR, { description: i === 250 ? "Needle in the hay" : `Day ${i}`, project: i % 2 ? site.id : "" }),
      ),
    };
    const page = await open(values);
    expect(await page.locator(".timeline-day").first().locator(".day-name").textContent()).toBe("Yesterday");
    expect(await page.locator(".timeline-day").first().locator(".day-total").textContent()).toBe("1h");
    const first = await rows(page).count();
    expect(first).toBeGreaterThanOrEqual(60);
    expect(first).toBeLessThan(300);
    await page.locator(".timeline-more").scrollIntoViewIfNeeded();
    await page.waitForFunction((n) => document.querySelectorAll(".timeline-row").length > n, first);

    await page.keyboard.press("/");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("aria-label"))).toBe("Search the entries");
    await page.keyboard.type("needle");
    await page.clock.runFor(300);
    await page.waitForFunction(() => document.querySelectorAll(".timeline-row").length === 1);
    expect(await rows(page).first().locator(".row-description").textContent()).toBe("Needle in the hay");
    await page.keyboard.press("Escape");
    await page.clock.runFor(300);
    await page.waitForFunction(() => document.querySelectorAll(".timeline-row").length >= 60);
  });

  it.each(["light", "dark"] as const)("looks right in %s", async (scheme) => {
    const site = project("Website relaunch", { color: 2 });
    const hero = task("Hero image", site.id);
    const page = await open(
      {
        projects: [site],
        tasks: [hero],
        time_entries: [
          entry(NOW - 5 * HOUR, NOW - 4 * HOUR, { project: site.id, task: hero.id, description: "Sketches" }),
          entry(NOW - 3 * HOUR, NOW - 2.5 * HOUR, { description: "Inbox zero", source: "claude_code" }),
          entry(NOW - 28 * HOUR, NOW - 26 * HOUR, { project: site.id, description: "Review", carriedSec: 600 }),
        ],
      },
      scheme,
    );
    await page.screenshot({ animations: "disabled", path: `${SHOTS}entries-${scheme}.png` });
    await rows(page).first().locator(".row-main").click();
    await page.screenshot({ animations: "disabled", path: `${SHOTS}entry-editor-${scheme}.png` });
  });
});
