// The data layer's benchmark: a store of 100,000 time entries, 2,000 projects and 20,000 tasks,
// loaded from the page's storage in Chromium. Prints one line per figure.
import { fileURLToPath } from "node:url";
import { startBrowserHarness } from "../../packages/domain/test-support/chromium-harness.mjs";

const harness = await startBrowserHarness(fileURLToPath(new URL("./page.ts", import.meta.url)));
try {
  const seeding = await harness.open();
  const sizes = await seeding.evaluate(() => window.bench.seed());
  await seeding.close();
  // A fresh page, so the load starts from storage as it does when the window opens.
  const page = await harness.open();
  const figures = await page.evaluate(() => window.bench.measure());
  console.log("web-domain benchmark (Chromium)");
  for (const [name, value] of Object.entries({ ...sizes, ...figures })) {
    const shown = Number.isInteger(value) ? String(value) : value < 0.1 ? value.toFixed(5) : value.toFixed(1);
    console.log(`  ${name.padEnd(56)} ${shown}`);
  }
} finally {
  await harness.close();
}
