// Runs code of this package in real Chromium: bundles an entry for the browser, serves it on
// 127.0.0.1 and drives Debian's Chromium through playwright-core. Used by the browser test and
// the benchmark.
import { mkdtemp, rm } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { build } from "vite";

export const CHROMIUM_PATH = process.env.WRENFIELD_CHROMIUM ?? "/usr/bin/chromium";

const CHROMIUM_ARGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/**
 * Bundles a TypeScript entry (and what it imports) into one text: an ES module, or with "iife" a
 * plain script that a driver can run in any page.
 */
export async function bundleForBrowser(entry, format = "es") {
  const result = await build({
    configFile: false,
    logLevel: "silent",
    build: {
      write: false,
      minify: false,
      target: "es2022",
      lib: { entry, formats: [format], fileName: "bundle", name: "bundle" },
    },
  });
  const outputs = Array.isArray(result) ? result : [result];
  for (const output of outputs) {
    for (const item of output.output ?? []) if (item.type === "chunk" && item.isEntry) return item.code;
  }
  throw new Error(`bundling ${entry} gave no entry chunk`);
}

/** Serves a page that loads the bundle, on a free port of 127.0.0.1. */
export async function serveBundle(code) {
  const html = '<!doctype html><meta charset="utf-8"><title>wrenfield test</title><script type="module" src="/bundle.js"></script>';
  const server = createServer((req, res) => {
    const path = new URL(req.url ?? "/", "http://127.0.0.1").pathname;
    if (path === "/bundle.js") {
      res.writeHead(200, { "content-type": "text/javascript; charset=utf-8" });
      res.end(code);
    } else if (path === "/") {
      res.writeHead(200, { "content-type": "text/html; charset=utf-8" });
      res.end(html);
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((resolve) => server.close(() => resolve())) };
}

/** A headless Chromium with a fresh profile folder, removed on close. */
export async function launchChromium() {
  const profile = await mkdtemp(join(tmpdir(), "wrenfield-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM_PATH,
    headless: true,
    args: CHROMIUM_ARGS,
  });
  return {
    context,
    close: async () => {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

/**
 * Bundles `entry`, serves it and opens Chromium. `open()` gives a page that has loaded it
 * (the entry is expected to set `window.ready` to a promise).
 */
export async function startBrowserHarness(entry) {
  const server = await serveBundle(await bundleForBrowser(entry));
  const browser = await launchChromium().catch(async (error) => {
    await server.close();
    throw error;
  });
  const open = async (query = "") => {
    const page = await browser.context.newPage();
    await page.goto(server.url + query);
    await page.waitForFunction(() => window.harnessReady === true);
    return page;
  };
  return {
    url: server.url,
    context: browser.context,
    open,
    close: async () => {
      await browser.close();
      await server.close();
    },
  };
}
