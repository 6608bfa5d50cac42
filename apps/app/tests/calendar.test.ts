// The calendar against the real local store in Chromium, in Europe/Berlin: the seeded week, moving
// and stretching blocks, the month's "+N more", the year's heading, and the keys.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { openSeeded, SEED, settled } from "./calendar-seed.ts";
import { SHOTS, usePages } from "./pages.ts";


const pages = usePages();

const blockLabels = (page: Page, day: string) =>
  page.locator(`.time-column[data-day="${day}"] .cal-block`).evaluateAll((blocks) => blocks.map((block) => block.getAttribute("aria-label")));

/** The block's box on screen. */
async function boxOf(page: Page, label: string) {
  const box = await page.locator(`.cal-block[aria-label^="${label}"]`).boundingBox();
  if (!box) throw new Error(`no block ${label}`);
  return box;
}

describe("calendar week", () => {
  it.each(["light", "dark"] as const)("shows the seeded week in lanes, scrolled to the working day (%s)", async (scheme) => {
    const page = await openSeeded(pages, "/app/calendar?view=week&day=2025-03-12", SEED, scheme);
    await page.waitForSelector(".cal-block");
    expect(await page.locator("h1").textContent()).toBe("10 Mar – 16 Mar 2025");
    expect(await blockLabels(page, "2025-03-10")).toEqual([
      "Wireframes, 08:30 – 10:00, 1h 30m",
      "Inbox, 09:30 – 11:00, 1h 30m",
      "Quick call, 11:00 – 11:05, 5m",
      "Figures, 13:00 – 15:30, 2h 30m",
      "Reading, 16:00 – 17:15, 1h 15m",
    ]);
    // Overlapping entries share the column; the late deploy shows on both of its days.
    const wireframes = await boxOf(page, "Wireframes");
    const inbox = await boxOf(page, "Inbox");
    expect(Math.abs(wireframes.width - inbox.width)).toBeLessThan(2);
    expect(inbox.x).toBeGreaterThan(wireframes.x + wireframes.width - 4);
    expect(await page.locator('.cal-block[aria-label^="Deploy"]').count()).toBe(2);
    expect(await page.locator(".cal-block.running").getAttribute("aria-label")).toBe("Landing page, 14:00 – now, 1h 20m");
    expect(await page.locator(".time-column.today .now-line").count()).toBe(1);
    expect(await page.locator(".time-grid-scroll").evaluate((element) => element.scrollTop)).toBeGreaterThan(300);
    await settled(page);
    await page.screenshot({ path: `${SHOTS}calendar-week-${scheme}.png` });
  });

  it("opens the entry editor on the span dragged over empty time, and on a block", async () => {
    const page = await openSeeded(pages, "/app/calendar?view=week&day=2025-03-12", SEED);
    await page.waitForSelector(".cal-block");
    const monday = page.locator('.time-column[data-day="2025-03-10"]');
    const column = (await monday.boundingBox())!;
    const hour = column.height / 24;
    const x = column.x + column.width / 2;
    await page.mouse.move(x, column.y + hour * 18 + 2);
    await page.mouse.down();
    await page.mouse.move(x, column.y + hour * 19, { steps: 4 });
    await page.mouse.move(x, column.y + hour * 19.5, { steps: 4 });
    await page.mouse.up();
    const dialog = page.getByRole("dialog", { name: "Add entry" });
    await dialog.waitFor();
    expect(await dialog.getByLabel("Start time").inputValue()).toBe("18:00");
    expect(await dialog.getByLabel("End time").inputValue()).toBe("19:30");
    await dialog.getByLabel("Description").fill("Planning");
    await dialog.getByRole("button", { name: "Save" }).click();
    await page.waitForSelector('.time-column[data-day="2025-03-10"] .cal-block[aria-label="Planning, 18:00 – 19:30, 1h 30m"]');

    await page.click('.cal-block[aria-label^="Draft"]');
    const edit = page.getByRole("dialog", { name: "Edit entry" });
    await edit.waitFor();
    expect(await edit.getByLabel("Description").inputValue()).toBe("Draft");
    await page.keyboard.press("Escape");
    await edit.waitFor({ state: "detached" });
  });

  it("moves a block by dragging it and stretches it by its lower edge, through the store", async () => {
    // A store an account has taken, so that its edits are queued for the server.
    const synced = { ...SEED, meta: { accountId: "user00000000001", cursors: {}, profileSynced: true } };
    const page = await openSeeded(pages, "/app/calendar?view=week&day=2025-03-10", synced);
    await page.waitForSelector(".cal-block");
    const reading = await boxOf(page, "Reading");
    const hour = reading.height / 1.25;
    await page.mouse.move(reading.x + reading.width / 2, reading.y + 10);
    await page.mouse.down();
    await page.mouse.move(reading.x + reading.width / 2, reading.y + 10 + hour / 2, { steps: 4 });
    await page.mouse.move(reading.x + reading.width / 2, reading.y + 10 + hour, { steps: 4 });
    await page.mouse.up();
    await page.waitForSelector('.cal-block[aria-label="Reading, 17:00 – 18:15, 1h 15m"]');

    const moved = await boxOf(page, "Reading");
    await page.mouse.move(moved.x + moved.width / 2, moved.y + moved.height - 2);
    await page.mouse.down();
    await page.mouse.move(moved.x + moved.width / 2, moved.y + moved.height + hour * 0.75, { steps: 5 });
    await page.mouse.up();
    await page.waitForSelector('.cal-block[aria-label="Reading, 17:00 – 19:00, 2h"]');

    // A block is moved from the keyboard too.
    await page.focus('.cal-block[aria-label^="Reading"]');
    await page.keyboard.press("Alt+ArrowUp");
    await page.waitForSelector('.cal-block[aria-label="Reading, 16:45 – 18:45, 2h"]');

    // The change went through the store: queued for the server and written to the page's storage.
    const queued = await page.evaluate(() =>
      window.wrenfield!.store.sync.outbox().filter((op) => op.collection === "time_entries" && op.action === "update").map((op) => Object.keys(op.data).sort()),
    );
    expect(queued).toEqual([["durationSec", "end", "start"]]);
    await page.waitForTimeout(400);
    await page.reload();
    await page.waitForSelector('.cal-block[aria-label="Reading, 16:45 – 18:45, 2h"]');
  });
});

describe("calendar month and year", () => {
  it("lists three entries a day and how many more, and opens a day on click", async () => {
    const page = await openSeeded(pages, "/app/calendar?view=month&day=2025-03-12", SEED);
    const monday = page.locator('.month-cell-button[aria-label^="Monday 10 March"]');
    await monday.waitFor();
    expect(await monday.locator(".month-line").allTextContents()).toEqual(["Wireframes · 1:30", "Inbox · 1:30", "Quick call · 0:05"]);
    expect(await monday.locator(".month-more").textContent()).toBe("+2 more");
    expect(await monday.locator(".month-total").textContent()).toBe("6h 50m");
    expect(await page.locator(".month-week").count()).toBe(6);
    await settled(page);
    await page.screenshot({ path: `${SHOTS}calendar-month-light.png` });
    await monday.click();
    await page.waitForURL(/view=day&day=2025-03-10/);
    expect(await page.locator("h1").textContent()).toBe("Monday, 10 March 2025");
    await page.goBack();
    await page.waitForSelector(".month-view");

    await page.dblclick('.month-cell-button[aria-label^="Thursday 20 March"]');
    const dialog = page.getByRole("dialog", { name: "Add entry" });
    await dialog.waitFor();
    expect([await dialog.getByLabel("Start date").inputValue(), await dialog.getByLabel("Start time").inputValue(), await dialog.getByLabel("End time").inputValue()]).toEqual([
      "2025-03-20",
      "9:00",
      "10:00",
    ]);
    expect(page.url()).toMatch(/view=month/);
  });

  it.each(["light", "dark"] as const)("heads the year with its total and switches views by key (%s)", async (scheme) => {
    const page = await openSeeded(pages, "/app/calendar?view=week&day=2025-03-12", SEED, scheme);
    await page.waitForSelector(".cal-block");
    await page.keyboard.press("y");
    await page.waitForSelector(".year-view");
    expect(await page.locator(".year-heading").textContent()).toMatch(/^\d+h( \d+m)? focused over \d+ days$/);
    expect(await page.locator(".year-month").count()).toBe(12);
    await settled(page);
    await page.screenshot({ path: `${SHOTS}calendar-year-${scheme}.png`, fullPage: true });
    await page.keyboard.press("ArrowLeft");
    await page.waitForURL(/view=year&day=2024-03-12/);
    await page.keyboard.press("m");
    await page.waitForURL(/view=month&day=2024-03-12/);
    await page.keyboard.press("t");
    await page.waitForURL(/view=month&day=2025-03-12/);
  });

  it("says so when nothing was tracked this year", async () => {
    const page = await openSeeded(pages, "/app/calendar?view=year&day=2025-03-12", {});
    expect(await page.locator(".year-heading").textContent()).toBe("Nothing tracked this year yet");
  });
});
