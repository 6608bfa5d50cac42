/** The parts of the page's window that tell when it is hidden or unloaded. */
export interface PageEvents {
  addEventListener(type: string, listener: () => void): void;
  removeEventListener(type: string, listener: () => void): void;
  readonly document?: { readonly visibilityState: string };
}

/**
 * Writes the store's pending changes whenever the page is hidden or unloaded, so an edit made
 * just before the window closes is not lost with the write-behind timer. Returns the function
 * that stops it.
 */
export function flushWhenHidden(store: { flush(): Promise<void> }, page: PageEvents = globalThis as unknown as PageEvents): () => void {
  const flush = () => void store.flush();
  const onVisibility = () => {
    if (page.document?.visibilityState === "hidden") flush();
  };
  page.addEventListener("visibilitychange", onVisibility);
  page.addEventListener("pagehide", flush);
  return () => {
    page.removeEventListener("visibilitychange", onVisibility);
    page.removeEventListener("pagehide", flush);
  };
}
