// The session screen with a store of 100,000 entries, 2,000 projects and 20,000 tasks, in
// Chromium: its first paint after the store is ready, its per-second redraw (script time per
// tick, and which parts of the page change), and the entries screen's first page. Each round
// opens the page afresh, as a new window does; best and median are printed.
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { bundleForBrowser, launchChromium } from "../../packages/domain/test-support/chromium-harness.mjs";

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 3);
const TICKS = 10;
const SETTLE_MS = 8000;
const APP = fileURLToPath(new URL("../../apps/app/", import.meta.url));
const TYPES = { ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".css": "text/css; charset=utf-8", ".woff2": "font/woff2" };

async function servePages(dir) {
  const server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url ?? "/", "http://127.0.0.1").pathname));
    const file = extname(path) === "" ? "/index.html" : path;
    try {
      const body = await readFile(join(dir, file));
      res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" });
      res.end(body);
    } catch {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { url: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((resolve) => server.close(resolve)) };
}

/** Runs in the page: how long from the store being ready to the session screen being shown. */
function firstScreen() {
  return new Promise((resolve) => {
    const wait = () => {
      const ready = performance.getEntriesByName("wrenfield:store-ready")[0];
      const shown = performance.getEntriesByName("wrenfield:session-shown")[0];
      if (!ready || !shown) return setTimeout(wait, 20);
      resolve({ loadToReady: ready.startTime, readyToShown: shown.startTime - ready.startTime });
    };
    wait();
  });
}

/** Runs in the page: what changes in the page over `ticks` one-second ticks, by part. */
function changesOverTicks(ticks) {
  return new Promise((resolve) => {
    const parts = {};
    const observer = new MutationObserver((records) => {
      for (const record of records) {
        const element = record.target.nodeType === 1 ? record.target : record.target.parentElement;
        const part = element?.closest(".session-clock")
          ? "clock"
          : element?.closest(".status-line, .clock-line")
            ? "clock lines"
            : element?.closest(".orbit")
              ? "orbit"
              : element?.closest(".timeline")
                ? "timeline"
                : "elsewhere";
        parts[part] = (parts[part] ?? 0) + 1;
      }
    });
    observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    setTimeout(() => {
      observer.disconnect();
      resolve(parts);
    }, ticks * 1000);
  });
}

/** Runs in the page: from the Entries link to the first rows of its timeline on screen. */
function measureEntriesScreen() {
  return new Promise((resolve) => {
    const t0 = performance.now();
    const observer = new MutationObserver(() => {
      if (!document.querySelector(".entries-screen .timeline-row")) return;
      observer.disconnect();
      requestAnimationFrame(() => resolve({ ms: performance.now() - t0, rows: document.querySelectorAll(".entries-screen .timeline-row").length }));
    });
    observer.observe(document.body, { subtree: true, childList: true });
    document.querySelector("a[href='/app/entries']").click();
  });
}

const temp = await mkdtemp(join(tmpdir(), "wrenfield-bench-"));
const dist = join(temp, "dist");
await build({ root: APP, configFile: join(APP, "vite.config.ts"), logLevel: "error", build: { outDir: dist, emptyOutDir: true } });
const seedScript = await bundleForBrowser(fileURLToPath(new URL("./seed.ts", import.meta.url)));
const pages = await servePages(dist);
const browser = await launchChromium();
try {
  const seeding = await browser.context.newPage();
  await seeding.goto(`${pages.url}/app/settings/profile`);
  await seeding.addScriptTag({ content: seedScript, type: "module" });
  await seeding.waitForFunction(() => typeof window.seedBenchStore === "function");
  await seeding.evaluate(() => window.seedBenchStore());
  await seeding.close();

  const rounds = [];
  for (let i = 0; i < ROUNDS; i++) {
    const page = await browser.context.newPage();
    const cdp = await browser.context.newCDPSession(page);
    await page.goto(`${pages.url}/app`);
    const first = await page.evaluate(firstScreen);
    if (process.env.BENCH_CSS) await page.addStyleTag({ content: process.env.BENCH_CSS });
    // The store prepares its records' stored text for a few seconds after loading; let it finish.
    await page.waitForTimeout(SETTLE_MS);
    // The page's own work first, with nothing of the benchmark's running in it; then what changes.
    const work = await traceTicks(cdp, TICKS);
    const parts = await page.evaluate(changesOverTicks, TICKS);
    const entries = await page.evaluate(measureEntriesScreen);
    rounds.push({ first, parts, ...work, entries });
    await page.close();
  }
  const pick = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    return `${sorted[0].toFixed(1)} / ${sorted[Math.floor(sorted.length / 2)].toFixed(1)}`;
  };
  console.log(`session-screen benchmark (Chromium, 100,000 entries, 2,000 projects, 20,000 tasks; ${ROUNDS} rounds: best / median)`);
  console.log(`  ${"page load to store ready (ms)".padEnd(58)} ${pick(rounds.map((r) => r.first.loadToReady))}`);
  console.log(`  ${"store ready to the session screen shown (ms)".padEnd(58)} ${pick(rounds.map((r) => r.first.readyToShown))}`);
  console.log(`  ${"one tick's task, script and React's drawing: median (ms)".padEnd(58)} ${pick(rounds.map((r) => r.script))}`);
  console.log(`  ${"one tick's task: slowest of the round (ms)".padEnd(58)} ${pick(rounds.map((r) => r.scriptMax))}`);
  console.log(`  ${"style, layout and paint per second (ms)".padEnd(58)} ${pick(rounds.map((r) => r.rendering))}`);
  console.log(`  ${"entries screen to its first page of rows (ms)".padEnd(58)} ${pick(rounds.map((r) => r.entries.ms))}`);
  console.log(`  ${"rows in that first page".padEnd(58)} ${rounds[0].entries.rows}`);
  const parts = rounds[0].parts;
  const total = Object.values(parts).reduce((a, b) => a + b, 0);
  console.log(`  ${`DOM changes over ${TICKS} ticks, by part (round 1)`.padEnd(58)} ${total}: ${Object.entries(parts).map(([k, v]) => `${k} ${v}`).join(", ")}`);
} finally {
  await browser.close();
  await pages.close();
  await rm(temp, { recursive: true, force: true });
}

/**
 * Traces the page's main thread over `ticks` seconds: the script of every timer (the tick, and
 * any other) with the microtasks that follow it (where React draws), and the browser's
 * rendering work, each per second.
 */
async function traceTicks(cdp, ticks) {
  const events = [];
  const collect = ({ value }) => events.push(...value);
  cdp.on("Tracing.dataCollected", collect);
  await cdp.send("Tracing.start", { categories: "toplevel,devtools.timeline,v8.execute", transferMode: "ReportEvents" });
  await new Promise((resolve) => setTimeout(resolve, ticks * 1000));
  const done = new Promise((resolve) => cdp.once("Tracing.tracingComplete", resolve));
  await cdp.send("Tracing.end");
  await done;
  cdp.off("Tracing.dataCollected", collect);
  // The tick is a chain of one-shot timers; each of its tasks holds the timer's callback and the
  // microtasks after it, where React draws. (An interval fires under one timer id again and again.)
  const fires = events.filter((e) => e.name === "TimerFire");
  const firesById = new Map();
  for (const fire of fires) firesById.set(fire.args.data.timerId, (firesById.get(fire.args.data.timerId) ?? 0) + 1);
  const tasks = events.filter((e) => e.ph === "X" && e.name === "ThreadControllerImpl::RunTask");
  const tickTasks = fires
    .filter((fire) => firesById.get(fire.args.data.timerId) === 1)
    .map((fire) => tasks.find((task) => task.tid === fire.tid && task.ts <= fire.ts && fire.ts <= task.ts + task.dur))
    .filter(Boolean)
    .map((task) => task.dur / 1000)
    .sort((x, y) => x - y);
  const rendering = events.filter((e) => e.ph === "X" && ["UpdateLayoutTree", "Layout", "Paint", "PrePaint", "Layerize"].includes(e.name));
  return {
    script: tickTasks[Math.floor(tickTasks.length / 2)] ?? NaN,
    scriptMax: tickTasks.at(-1) ?? NaN,
    rendering: rendering.reduce((total, e) => total + e.dur, 0) / 1000 / ticks,
  };
}
