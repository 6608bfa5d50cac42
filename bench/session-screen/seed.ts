// Runs on the app's own origin: writes the benchmark's large store into the page's storage.
import { createPageStorage, STORAGE_PREFIX } from "../../packages/domain/src/index.ts";
import { benchDataset } from "../web-domain/dataset.ts";

declare global {
  interface Window {
    seedBenchStore(): Promise<void>;
  }
}

window.seedBenchStore = async () => {
  const put = Object.entries(benchDataset(Date.now())).map(([name, value]): [string, string] => [STORAGE_PREFIX + name, JSON.stringify(value)]);
  await createPageStorage().write({ put, removePrefixes: ["wrenfield.store."] });
};
