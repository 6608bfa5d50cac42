// Insights against the real local store in Chromium, in Europe/Berlin: nothing tracked, and the
// seeded year with its week of sessions.
import { readFile } from "node:fs/promises";
import { describe, expect, it } from "vitest";
import { openSeeded, SEED, settled } from "./calendar-seed.ts";
import { SHOTS, usePages } from "./pages.ts";


const pages = usePages();

describe("Insights", () => {
  it.each(["light", "dark"] as const)("with nothing tracked says so everywhere (%s)", async (scheme) => {
    const page = await openSeeded(pages, "/app/insights", {}, scheme);
    await page.waitForSelector(".insights-page");
    expect(await page.locator(".glance-heading").textContent()).toBe("Nothing tracked yet");
    expect(await page.locator(".ratio-text").textContent()).toBe("0% focus, 0% breaks");
    expect(await page.locator(".part-value").allTextContents()).toEqual(["0m", "0m", "0m", "0m"]);
    await page.click("text=Show by hour");
    expect(await page.locator(".hour-caption").textContent()).toBe("No focus in this range");
    expect(await page.getByRole("button", { name: "Next month" }).isDisabled()).toBe(true);
    await settled(page);
    await page.screenshot({ path: `${SHOTS}insights-empty-${scheme}.png`, fullPage: true });
  });

  it.each(["light", "dark"] as const)("reads the seeded month, its focus and breaks (%s)", async (scheme) => {
    const page = await openSeeded(pages, "/app/insights", SEED, scheme);
    await page.waitForSelector(".insights-page");
    const today = page.locator(".glance .heat-cell.today");
    expect(await today.getAttribute("aria-label")).toBe("Wednesday 12 March: 5h 15m");
    expect(await page.locator(".glance .heat-cell.future").count()).toBe(19);
    expect(await page.locator(".glance-heading").textContent()).toBe("38h 15m focused over 8 days");
    // The standup session was paused for 20 minutes on Tuesday.
    await page.getByRole("button", { name: "7 days" }).click();
    expect(await page.locator(".ratio-figures dd").nth(1).textContent()).toBe("20m");
    await page.click("text=Show by hour");
    expect(await page.locator(".hour-caption").textContent()).toMatch(/^Peak · \d\d:00–\d\d:00 · .+ on average$/);
    await page.locator(".hour-bar").nth(3).click();
    expect(await page.locator(".hour-caption").textContent()).toBe("03:00–04:00 · 0m on average");
    const shares = (await page.locator('[aria-label="Time by project"] .share-figures').allTextContents()).map((text) => Number(text.split("· ")[1]!.replace("%", "")));
    expect(shares).toHaveLength(4);
    expect([...shares].sort((a, b) => b - a)).toEqual(shares);
    await page.getByRole("button", { name: "30 days" }).click();
    await settled(page);
    await page.screenshot({ path: `${SHOTS}insights-seeded-${scheme}.png`, fullPage: true });

    // The history starts at its latest weeks, and a day tells its total.
    const scrolled = await page.locator(".history-scroll").evaluate((element) => element.scrollLeft + element.clientWidth >= element.scrollWidth - 1);
    expect(scrolled).toBe(true);
    await page.locator('.history .heat-cell[aria-label^="Tuesday 11 March"]').click();
    expect(await page.locator(".history-picked").textContent()).toBe("Tuesday 11 March: 7h 25m");

    // A day of the month opens the calendar there.
    await page.locator('.glance .heat-cell[aria-label^="Monday 10 March"]').click();
    await page.waitForURL(/\/app\/calendar\?view=day&day=2025-03-10/);
  });

  it("exports the range's entries as CSV", async () => {
    const page = await openSeeded(pages, "/app/insights", SEED);
    await page.getByRole("button", { name: "7 days" }).click();
    const [download] = await Promise.all([page.waitForEvent("download"), page.getByRole("button", { name: "Export CSV" }).click()]);
    expect(download.suggestedFilename()).toBe("wrenfield-entries-2025-03-06-to-2025-03-12.csv");
    const lines = (await readFile((await download.path())!, "utf8")).replace(/^\uFEFF/, "").split("\r\n");
    expect(lines[0]).toBe("Date,Start,End,Duration,Project,Client,Task,Description,Billable");
    expect(lines).toContain("2025-03-11,22:30,2025-03-12 00:45,02:15:00,Website redesign,Acme,,Deploy,yes");
    expect(lines.at(-2)).toBe("2025-03-12,14:00,,01:20:00,Website redesign,Acme,,Landing page,yes");
  });
});
