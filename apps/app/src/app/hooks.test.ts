// The store hook in Chromium: the collections a component listens to follow its props.
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startBrowserHarness } from "../../../../packages/domain/test-support/chromium-harness.mjs";

let harness: Awaited<ReturnType<typeof startBrowserHarness>>;
beforeAll(async () => {
  harness = await startBrowserHarness(fileURLToPath(new URL("../../tests/hooks/page.tsx", import.meta.url)));
});
afterAll(async () => {
  await harness?.close();
});

/** Renders after the change, once React has settled. */
async function rendersAfter(page: Page, change: "addProject" | "addTask"): Promise<number> {
  const before = await page.evaluate(() => window.probe.renders());
  await page.evaluate((name) => window.probe[name](), change);
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 20)));
  return (await page.evaluate(() => window.probe.renders())) - before;
}

describe("useStore", () => {
  it("listens to the collections of the latest render, not the first", async () => {
    const page = await harness.open();
    await page.evaluate(() => window.probe.show(["projects"]));
    expect(await rendersAfter(page, "addProject")).toBe(1);
    expect(await rendersAfter(page, "addTask")).toBe(0);

    await page.evaluate(() => window.probe.show(["tasks"]));
    expect(await rendersAfter(page, "addTask")).toBe(1);
    expect(await rendersAfter(page, "addProject")).toBe(0);

    await page.evaluate(() => window.probe.show(["tasks", "projects"]));
    expect(await rendersAfter(page, "addProject")).toBe(1);
    expect(await rendersAfter(page, "addTask")).toBe(1);
    await page.close();
  });
});
