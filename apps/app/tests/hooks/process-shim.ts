// React's bundle asks process.env.NODE_ENV, which a library build leaves in place.
(globalThis as { process?: unknown }).process ??= { env: { NODE_ENV: "development" } };
