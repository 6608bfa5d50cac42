// The calendar and Insights benchmark: 100,000 entries over five years, indexed by day once,
// then every view computed from the index in Chromium. Each round opens a fresh page; the best
// and the median of the rounds are printed, one line per figure.
import { fileURLToPath } from "node:url";
import { startBrowserHarness } from "../../packages/domain/test-support/chromium-harness.mjs";
import { printRounds } from "../web-rounds.mjs";

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 3);

const harness = await startBrowserHarness(fileURLToPath(new URL("./page.ts", import.meta.url)));
try {
  const rounds = [];
  for (let i = 0; i < ROUNDS; i++) {
    const page = await harness.open();
    rounds.push(await page.evaluate(() => window.calendarBench.measure()));
    await page.close();
  }
  console.log(`web-calendar benchmark (Chromium, Europe/Berlin, ${ROUNDS} rounds: best / median)`);
  printRounds(rounds);
} finally {
  await harness.close();
}
