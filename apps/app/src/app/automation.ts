// Under WebDriver the page hands its long-lived parts to the driver's scripts, so that end-to-end
// tests and the benchmark in the real webview read the store instead of screens that change.
import type { Services } from "./services.ts";

export interface AutomationHandle extends Services {
  /** Milliseconds from creating the store to its `ready`, once loaded. */
  loadMs: number | null;
}

declare global {
  interface Window {
    wrenfield?: AutomationHandle;
  }
}

export function exposeToAutomation(services: Services, storeCreatedAt: number): void {
  if (typeof navigator === "undefined" || !navigator.webdriver) return;
  const handle: AutomationHandle = { ...services, loadMs: null };
  void services.store.ready.then(() => (handle.loadMs = performance.now() - storeCreatedAt));
  window.wrenfield = handle;
}
