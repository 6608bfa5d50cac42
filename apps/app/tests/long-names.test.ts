// Names of any length in the window: the store's limits in the forms, and names that arrived
// longer (another client, an older store) shown shortened, with every row's controls in view.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { SHOTS, usePages } from "./pages.ts";
import { entry, openSeeded as openSeededOnClock, seedStore, TEST_NOW } from "./store-seed.ts";

const HUGE = "Ü".repeat(10_000);
const VIEWPORT_WIDTH = 1100;
const STAMP = "2025-03-04T09:00:00.000Z";

const pages = usePages();

/** Opens `path` over a store that already holds these values, as a store written by another client would. */
async function openSeeded(path: string, values: Record<string, unknown>, scheme: "light" | "dark" = "light"): Promise<Page> {
  const page = await pages.open(path, null, { scheme });
  await page.waitForSelector("h1");
  await seedStore(page, values);
  await page.waitForSelector("h1");
  return page;
}

const record = (id: string, fields: Record<string, unknown>) => ({ id, created: STAMP, updated: STAMP, owner: "", ...fields });
const SEED = {
  clients: [record("longclient00001", { name: HUGE, email: `${"a".repeat(5000)}@example.com` }), record("shortclient0001", { name: "Acme" })],
  projects: [
    record("longproject0001", { name: HUGE, client: "longclient00001", color: 3, status: "active", localPath: `/home/ada/${"deep/".repeat(2000)}` }),
    record("shortproject001", { name: "Website", client: "shortclient0001", color: 2, status: "active" }),
  ],
};

/** Every button of every row lies inside the viewport. */
async function controlsInView(page: Page, list: string): Promise<void> {
  const boxes = await page.locator(`[aria-label=${list}] li button`).evaluateAll((buttons) => buttons.map((button) => button.getBoundingClientRect().toJSON() as DOMRect));
  expect(boxes.length).toBeGreaterThan(0);
  for (const box of boxes) {
    expect(box.x).toBeGreaterThanOrEqual(0);
    expect(box.x + box.width).toBeLessThanOrEqual(VIEWPORT_WIDTH);
  }
}

describe("long names in the window", () => {
  it("Projects and Clients keep every row's controls in view; the tooltip holds the name", async () => {
    for (const scheme of ["light", "dark"] as const) {
      const page = await openSeeded("/app/projects", SEED, scheme);
      await page.waitForSelector("[aria-label=Projects] li");
      await controlsInView(page, "Projects");
      const name = page.locator("[aria-label=Projects] .list-name").first();
      expect(await name.getAttribute("title")).toBe(`${"Ü".repeat(199)}…`);
      expect(await page.locator("[aria-label=Projects] .list-name").nth(1).getAttribute("title")).toBe("Website");
      expect(await page.locator("body").evaluate((body) => body.scrollWidth)).toBeLessThanOrEqual(VIEWPORT_WIDTH);
      await page.evaluate(() => document.fonts.ready);
      await page.screenshot({ path: `${SHOTS}app-projects-long-names-${scheme}.png` });

      await page.click("a[href='/app/clients']");
      await page.waitForSelector("[aria-label=Clients] li");
      await controlsInView(page, "Clients");
      expect(await page.locator("[aria-label=Clients] .list-detail").first().getAttribute("title")).toHaveLength(200);
      await page.screenshot({ path: `${SHOTS}app-clients-long-names-${scheme}.png` });
    }
  });

  it("the picker gives a tooltip to a cut name only, and none before the pointer is over it", async () => {
    const running = entry(TEST_NOW - 60_000, null, { project: "shortproject001" });
    const page = await openSeededOnClock(pages, "/app", ".stage", { ...SEED, time_entries: [running] });
    await page.click(".focus-menu .headline");
    await page.getByRole("menuitem", { name: "Switch to another task or project…" }).click();
    const options = page.locator("dialog[open] [role=option]");
    expect(await options.count()).toBe(2);
    expect(await page.locator("dialog[open] [title]").count()).toBe(0);
    const tooltips: Record<string, string | null> = {};
    for (const option of await options.all()) {
      await option.hover();
      tooltips[(await option.textContent())!.slice(0, 7)] = await option.getAttribute("title");
    }
    expect(tooltips).toEqual({ Website: null, ÜÜÜÜÜÜÜ: HUGE });
  });

  it("the picker shows the whole name of the row the arrow keys reach, on up to three lines", async () => {
    for (const scheme of ["light", "dark"] as const) {
      const running = entry(TEST_NOW - 60_000, null, { project: "shortproject001" });
      const page = await openSeededOnClock(pages, "/app", ".stage", { ...SEED, time_entries: [running] }, { scheme });
      await page.click(".focus-menu .headline");
      await page.getByRole("menuitem", { name: "Switch to another task or project…" }).click();
      const names = page.locator("dialog[open] [role=option] .project-name");
      const name = names.nth(1);
      const line = await names.first().evaluate((element) => element.getBoundingClientRect().height);
      const lines = async () => Math.round((await name.evaluate((element) => element.getBoundingClientRect().height)) / line);
      expect(await lines()).toBe(1);
      await page.keyboard.press("ArrowDown");
      await page.waitForSelector("dialog[open] [role=option].whole");
      expect(await lines()).toBe(3);
      expect(await page.locator("dialog[open]").evaluate((dialog) => dialog.scrollWidth <= dialog.clientWidth)).toBe(true);
      await page.evaluate(() => document.fonts.ready);
      await page.screenshot({ path: `${SHOTS}app-picker-whole-name-${scheme}.png` });
      // The pointer brings the tooltip back instead.
      await name.hover();
      expect(await page.locator("dialog[open] [role=option].whole").count()).toBe(0);
      expect(await lines()).toBe(1);
    }
  });

  it("the project form's client drop-down lists a shortened name", async () => {
    const page = await openSeeded("/app/projects", SEED);
    await page.click("text=New project");
    const clients = await page.locator("#project-client option").allTextContents();
    expect(clients).toEqual(["No client", "Acme", `${"Ü".repeat(79)}…`]);
  });

  it("the forms refuse a blank or too long name with the field's message and keep what was typed", async () => {
    const page = await openSeeded("/app/projects", SEED);
    await page.click("text=New project");
    for (const [typed, message] of [
      ["   ", "A project needs a name."],
      ["x".repeat(201), "A project name can be at most 200 characters."],
    ]) {
      await page.fill("#project-name", typed!);
      await page.click("form[aria-label=Project] button[type=submit]");
      await page.waitForSelector("#project-name-error");
      expect(await page.locator("#project-name-error").textContent()).toBe(message);
      expect(await page.inputValue("#project-name")).toBe(typed);
      expect(await page.getAttribute("#project-name", "aria-invalid")).toBe("true");
      expect(await page.evaluate(() => document.activeElement?.id)).toBe("project-name");
    }
    await page.screenshot({ path: `${SHOTS}app-project-form-refusal.png` });
    await page.fill("#project-name", "  Landing page  ");
    await page.click("form[aria-label=Project] button[type=submit]");
    await page.waitForSelector("form[aria-label=Project]", { state: "detached" });
    expect(await page.locator("[aria-label=Projects] .list-name").allTextContents()).toContain("Landing page");

    // The name that arrived too long must be shortened before any other change to it is saved.
    await page.locator("[aria-label=Projects] li").filter({ hasText: "ÜÜÜ" }).getByRole("button", { name: "Edit" }).click();
    await page.click("form[aria-label=Project] button[type=submit]");
    expect(await page.locator("#project-name-error").textContent()).toBe("A project name can be at most 200 characters.");
    await page.fill("#project-name", "Renamed");
    await page.click("form[aria-label=Project] button[type=submit]");
    await page.waitForSelector("form[aria-label=Project]", { state: "detached" });
    expect(await page.locator("[aria-label=Projects] .list-name").allTextContents()).toContain("Renamed");

    await page.click("a[href='/app/clients']");
    await page.click("text=New client");
    await page.click("form[aria-label=Client] button[type=submit]");
    expect(await page.locator("#client-name-error").textContent()).toBe("A client needs a name.");
  });
});
