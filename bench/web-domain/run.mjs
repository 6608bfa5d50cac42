// The data layer's benchmark: a store of 100,000 time entries, 2,000 projects and 20,000 tasks,
// loaded from the page's storage in Chromium. Each round opens a fresh page, as a new window
// does; the best and the median of the rounds are printed, one line per figure.
import { fileURLToPath } from "node:url";
import { startBrowserHarness } from "../../packages/domain/test-support/chromium-harness.mjs";

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 3);

const harness = await startBrowserHarness(fileURLToPath(new URL("./page.ts", import.meta.url)));
try {
  const seeding = await harness.open();
  const sizes = await seeding.evaluate(() => window.bench.seed());
  await seeding.close();
  const rounds = [];
  for (let i = 0; i < ROUNDS; i++) {
    const page = await harness.open();
    rounds.push(await page.evaluate(() => window.bench.measure()));
    await page.close();
  }
  const show = (value) => (Number.isInteger(value) ? String(value) : value < 0.1 ? value.toFixed(5) : value.toFixed(1));
  console.log(`web-domain benchmark (Chromium, ${ROUNDS} rounds: best / median)`);
  for (const [name, value] of Object.entries(sizes)) console.log(`  ${name.padEnd(58)} ${show(value)}`);
  for (const name of Object.keys(rounds[0])) {
    const values = rounds.map((round) => round[name]).sort((a, b) => a - b);
    console.log(`  ${name.padEnd(58)} ${show(values[0])} / ${show(values[Math.floor(values.length / 2)])}`);
  }
} finally {
  await harness.close();
}
