// The data layer's benchmark in Chromium: a store of 100,000 time entries, 2,000 projects and
// 20,000 tasks, first written by the older version with every record in its outbox. The first
// round loads that (the upgrade); the next rounds load what the store wrote itself. Each round
// opens a fresh page, as a new window does; the best and the median of those rounds are printed.
// bench/web-domain/webkit.py runs the same page inside the program, in WebKitGTK.
import { fileURLToPath } from "node:url";
import { startBrowserHarness } from "../../packages/domain/test-support/chromium-harness.mjs";
import { busiest, processesCpuMs, processesMatching, threadCpuMs } from "./cpu.mjs";
import { CPU_PHASES, printFigures } from "./figures.mjs";

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 3);

const harness = await startBrowserHarness(fileURLToPath(new URL("./page.ts", import.meta.url)));
try {
  const seeding = await harness.open();
  const sizes = await seeding.evaluate(() => window.bench.seed());
  await seeding.close();
  const round = async () => {
    const page = await harness.open();
    const renderer = await busiest(processesMatching("--type=renderer"), () => page.evaluate(() => window.bench.spin(300)));
    const figures = [];
    const browser = processesMatching("wrenfield-chromium-");
    for (const phase of await page.evaluate(() => window.bench.phases)) {
      const [thread, all] = [threadCpuMs(renderer), processesCpuMs(browser)];
      figures.push(...(await page.evaluate((name) => window.bench.phase(name), phase)));
      if (phase in CPU_PHASES) {
        figures.push([CPU_PHASES[phase].thread, threadCpuMs(renderer) - thread]);
        figures.push([CPU_PHASES[phase].all, processesCpuMs(browser) - all]);
      }
    }
    await page.close();
    return figures;
  };
  const upgrade = await round();
  const rounds = [];
  for (let i = 0; i < ROUNDS; i++) rounds.push(await round());
  const stored = await (await harness.open()).evaluate(() => window.bench.storedSizes());
  printFigures(`web-domain benchmark (Chromium, ${ROUNDS} rounds)`, [...sizes, ...stored], upgrade, rounds);
} finally {
  await harness.close();
}
