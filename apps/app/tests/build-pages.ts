// Builds the pages once for every test file of the run, into a temporary folder.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { build } from "vite";
import type { TestProject } from "vitest/node";

declare module "vitest" {
  export interface ProvidedContext {
    pagesDir: string;
  }
}

const APP_ROOT = new URL("..", import.meta.url).pathname;

export default async function setup(project: TestProject): Promise<() => Promise<void>> {
  const temp = await mkdtemp(join(tmpdir(), "wrenfield-app-test-"));
  const outDir = join(temp, "dist");
  await build({ root: APP_ROOT, configFile: join(APP_ROOT, "vite.config.ts"), logLevel: "error", build: { outDir, emptyOutDir: true } });
  project.provide("pagesDir", outDir);
  return () => rm(temp, { recursive: true, force: true });
}
