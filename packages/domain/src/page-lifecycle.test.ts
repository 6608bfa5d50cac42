import { describe, expect, it } from "vitest";
import { flushWhenHidden } from "./page-lifecycle.ts";

describe("flushWhenHidden", () => {
  it("flushes when the page is hidden or unloaded, until stopped", () => {
    const page = Object.assign(new EventTarget(), { document: { visibilityState: "visible" } });
    let flushes = 0;
    const stop = flushWhenHidden({ flush: async () => void flushes++ }, page);
    page.dispatchEvent(new Event("visibilitychange"));
    page.document.visibilityState = "hidden";
    page.dispatchEvent(new Event("visibilitychange"));
    page.dispatchEvent(new Event("pagehide"));
    stop();
    page.dispatchEvent(new Event("pagehide"));
    expect(flushes).toBe(2);
  });
});
