// Writes the benchmark page as one plain script, for webkit.py to run in the program's own page.
import { writeFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import { bundleForBrowser } from "../../packages/domain/test-support/chromium-harness.mjs";

await writeFile(process.argv[2], await bundleForBrowser(fileURLToPath(new URL("./page.ts", import.meta.url)), "iife"));
