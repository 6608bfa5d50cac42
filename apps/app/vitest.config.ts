import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    name: "app",
    root: import.meta.dirname,
    include: ["src/**/*.test.ts", "tests/**/*.test.ts"],
    environment: "node",
    globalSetup: ["tests/build-pages.ts"],
    // Each Chromium test file starts its own browser: one file at a time keeps two cores usable.
    fileParallelism: false,
    testTimeout: 120_000,
    hookTimeout: 120_000,
  },
});
