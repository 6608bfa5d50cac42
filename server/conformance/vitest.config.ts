import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    name: "server-conformance",
    include: ["*.test.ts"],
    environment: "node",
    // Each file starts its own server; password hashing in the sanitizer build is slow.
    testTimeout: 30_000,
    hookTimeout: 30_000,
  },
});
