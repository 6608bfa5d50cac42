import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    name: "app",
    root: import.meta.dirname,
    include: ["src/**/*.test.ts", "tests/**/*.test.ts"],
    environment: "node",
    testTimeout: 60_000,
    hookTimeout: 120_000,
  },
});
