// Serves the pages built for this run on 127.0.0.1 as the shell does (unknown routes give
// index.html) and opens them in Debian's Chromium with the fake bridge.
import { mkdirSync, readFileSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import { extname, join, normalize } from "node:path";
import { chromium, type BrowserContext, type Page } from "playwright-core";
import { afterAll, beforeAll, inject } from "vitest";
import { installFakeBridge, type FakeBridgeOptions } from "./fake-bridge.ts";

const CHROMIUM = process.env.WRENFIELD_CHROMIUM ?? "/usr/bin/chromium";
const ARGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"];
const TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".woff2": "font/woff2",
  ".svg": "image/svg+xml",
};

/** Where the tests leave screenshots of what they draw, for a person to open and judge. */
export const SHOTS = new URL("../../../build/pages/screenshots/", import.meta.url).pathname;

export function fixture<T>(name: string): T {
  return JSON.parse(readFileSync(new URL(`../../../tests/contract/${name}.json`, import.meta.url), "utf8")) as T;
}

export interface Pages {
  url: string;
  /**
   * Opens `path` with the fake bridge, closing the page opened before; `scheme` picks light or
   * dark; `now` fixes the time, `clock` starts a clock the test can move (`page.clock`) there.
   */
  open(
    path: string,
    bridge: FakeBridgeOptions | null,
    options?: {
      scheme?: "light" | "dark";
      reducedMotion?: boolean;
      now?: number;
      clock?: number;
      timezoneId?: string;
      locale?: string;
      viewport?: { width: number; height: number };
    },
  ): Promise<Page>;
  close(): Promise<void>;
}

export async function startPages(): Promise<Pages> {
  const outDir = inject("pagesDir");
  const server: Server = createServer(async (req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url ?? "/", "http://127.0.0.1").pathname));
    const file = extname(path) === "" ? "/index.html" : path;
    try {
      const body = await readFile(join(outDir, file));
      res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" });
      res.end(body);
    } catch {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as { port: number };
  const url = `http://127.0.0.1:${port}`;
  const contexts: BrowserContext[] = [];
  // Each launch runs on a fresh temporary profile; each page gets its own context and storage.
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ARGS });
  return {
    url,
    async open(path, bridge, options = {}) {
      // One page at a time: pages left open keep their clocks and animations busy.
      await Promise.all(contexts.splice(0).map((context) => context.close().catch(() => undefined)));
      const context = await browser.newContext({
        viewport: options.viewport ?? (path.startsWith("/popover") ? { width: 320, height: 440 } : { width: 1100, height: 760 }),
        colorScheme: options.scheme ?? "light",
        reducedMotion: options.reducedMotion ? "reduce" : "no-preference",
        locale: options.locale ?? "en-GB",
        timezoneId: options.timezoneId ?? "UTC",
      });
      contexts.push(context);
      if (options.now !== undefined) await context.clock.setFixedTime(options.now);
      if (options.clock !== undefined) await context.clock.install({ time: options.clock });
      if (bridge) await context.addInitScript(installFakeBridge, bridge);
      const page = await context.newPage();
      page.on("pageerror", (error) => console.error("page error:", error.message));
      await page.goto(url + path);
      return page;
    },
    async close() {
      await Promise.all(contexts.map((context) => context.close().catch(() => undefined)));
      await browser.close();
      await new Promise<void>((resolve) => server.close(() => resolve()));
    },
  };
}

/** The pages for this file's tests: started before its first test, with the screenshots' folder, and closed after its last. */
export function usePages(): Pages {
  let started: Pages | undefined;
  beforeAll(async () => {
    mkdirSync(SHOTS, { recursive: true });
    started = await startPages();
  });
  afterAll(async () => {
    await started?.close();
  });
  const current = () => {
    if (!started) throw new Error("the pages start before the first test");
    return started;
  };
  return {
    get url() {
      return current().url;
    },
    open: (path, bridge, options) => current().open(path, bridge, options),
    close: () => current().close(),
  };
}
