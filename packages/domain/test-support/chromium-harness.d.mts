import type { BrowserContext, Page } from "playwright-core";

export const CHROMIUM_PATH: string;

export function bundleForBrowser(entry: string, format?: "es" | "iife"): Promise<string>;
export function serveBundle(code: string): Promise<{ url: string; close(): Promise<void> }>;
export function launchChromium(): Promise<{ context: BrowserContext; close(): Promise<void> }>;

export interface BrowserHarness {
  url: string;
  context: BrowserContext;
  /** A new page that has loaded the bundle; `query` is appended to the page's address. */
  open(query?: string): Promise<Page>;
  close(): Promise<void>;
}

export function startBrowserHarness(entry: string): Promise<BrowserHarness>;
