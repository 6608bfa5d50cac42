import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    name: "sync",
    include: ["src/**/*.test.ts"],
    environment: "node",
    // Each file starts its own development server; password hashing in the sanitizer build is slow.
    testTimeout: 30_000,
    hookTimeout: 30_000,
  },
});
