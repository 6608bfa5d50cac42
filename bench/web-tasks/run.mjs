// The task screens' benchmark: each list's first paint and the cost of one edit over 20,000
// tasks in 2,000 projects, in Chromium. Each first paint runs on a fresh page, as a new window
// does; the best and the median of the rounds are printed, one line per figure.
import { createServer } from "node:http";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { launchChromium } from "../../packages/domain/test-support/chromium-harness.mjs";
import { printRounds } from "../web-rounds.mjs";

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 3);
const PATHS = ["inbox", "today", "upcoming", "anytime", "someday", "logbook"].map((list) => `/app/tasks/${list}`);
PATHS.push("/app/projects/FIRST_PROJECT");

/** The page's script and styles, built for production as the program ships them. */
async function bundle() {
  const result = await build({
    configFile: false,
    logLevel: "silent",
    define: { "process.env.NODE_ENV": '"production"' },
    build: { write: false, minify: true, target: "es2022", cssCodeSplit: false, lib: { entry: fileURLToPath(new URL("./page.tsx", import.meta.url)), formats: ["es"], fileName: "bench" } },
  });
  const outputs = (Array.isArray(result) ? result : [result]).flatMap((output) => output.output ?? []);
  const code = outputs.find((item) => item.type === "chunk" && item.isEntry)?.code;
  const css = outputs.filter((item) => item.type === "asset" && item.fileName.endsWith(".css")).map((item) => String(item.source)).join("\n");
  if (!code) throw new Error("bundling the benchmark page gave no entry chunk");
  return { code, css };
}

const { code, css } = await bundle();
const html = `<!doctype html><meta charset="utf-8"><title>wrenfield bench</title><style>${css}</style><script type="module" src="/bench.js"></script>`;
const server = createServer((req, res) => {
  const path = new URL(req.url ?? "/", "http://127.0.0.1").pathname;
  if (path === "/bench.js") res.writeHead(200, { "content-type": "text/javascript; charset=utf-8" }).end(code);
  else if (path === "/") res.writeHead(200, { "content-type": "text/html; charset=utf-8" }).end(html);
  else res.writeHead(404).end();
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const url = `http://127.0.0.1:${server.address().port}/`;
const browser = await launchChromium();

async function onFreshPage(run) {
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1100, height: 760 });
  await page.goto(url);
  await page.waitForFunction(() => window.harnessReady === true);
  try {
    return await page.evaluate(run.fn, run.arg);
  } finally {
    await page.close();
  }
}

const print = (title, rounds) => {
  console.log(`  ${title}`);
  printRounds(rounds, "    ");
};

try {
  console.log(`task screens benchmark (Chromium, 20,000 tasks in 2,000 projects, ${ROUNDS} rounds: best / median)`);
  for (const path of PATHS) {
    const rounds = [];
    for (let i = 0; i < ROUNDS; i++) rounds.push(await onFreshPage({ fn: (p) => window.bench.firstPaint(p), arg: path }));
    print(path.replace("FIRST_PROJECT", ":id"), rounds);
  }
  const rounds = [];
  for (let i = 0; i < ROUNDS; i++) rounds.push(await onFreshPage({ fn: () => window.bench.edits(), arg: null }));
  print("one edit", rounds);
} finally {
  await browser.close();
  await new Promise((resolve) => server.close(resolve));
}
