// The bridge module decides at load whether the page runs inside the program.
import { afterEach, describe, expect, it, vi } from "vitest";

type Bridge = typeof import("./bridge.ts");

async function load(window: Record<string, unknown>): Promise<Bridge> {
  vi.resetModules();
  vi.stubGlobal("window", window);
  vi.stubGlobal("location", { origin: "http://127.0.0.1:5173" });
  return import("./bridge.ts");
}

const fakeBridge = (answer: unknown) => ({
  invoke: vi.fn(async () => answer),
  listen: vi.fn(async (_event: string, handler: (event: { event: string; payload: unknown }) => void) => {
    handler({ event: "x", payload: { value: 1 } });
    return () => undefined;
  }),
});

afterEach(() => vi.unstubAllGlobals());

describe("bridge module", () => {
  it("in a browser: not desktop, default server, own origin, no Desktop tab, invoke throws at once", async () => {
    const bridge = await load({});
    expect(bridge.isDesktop).toBe(false);
    expect(bridge.serverBaseUrl).toBe("https://api.wrenfield.app");
    expect(bridge.appBaseUrl).toBe("http://127.0.0.1:5173");
    expect([bridge.analyticsEndpoint, bridge.featureFlagEndpoint]).toEqual(["/_op", "/_gb"]);
    expect(bridge.settingsTabs().map((tab) => tab.label)).toEqual(["Profile", "Account", "Add-ons"]);
    expect(bridge.analytics).toMatchObject({ platform: "web", sdkName: "wrenfield-web", appVersion: "0.0.0", opClientId: "", gbClientKey: "" });
    expect(bridge.storeSource).toBe("web");
    expect(() => bridge.desktopInvoke("state_get")).toThrow("Not running inside the Wrenfield desktop app.");
    expect(() => bridge.desktopListen("state", () => undefined)).toThrow("Not running inside the Wrenfield desktop app.");
  });

  it("inside the program: configured addresses, empty ones fall back", async () => {
    const bridge = await load({
      __WRENFIELD_DESKTOP__: { appUrl: "https://app.example", serverUrl: "", version: "1.2.3" },
      __WRENFIELD_BRIDGE__: fakeBridge(null),
    });
    expect(bridge.isDesktop).toBe(true);
    expect(bridge.serverBaseUrl).toBe("https://api.wrenfield.app");
    expect(`${bridge.appBaseUrl}/i/tok`).toBe("https://app.example/i/tok");
    expect(bridge.settingsTabs().at(-1)?.label).toBe("Desktop");
    expect(bridge.analytics).toMatchObject({ platform: "macos", appVersion: "1.2.3", sdkName: "wrenfield-desktop", opClientId: "", gbClientKey: "" });
    expect(bridge.storeSource).toBe("desktop");
    expect(bridge.DESKTOP_SETTINGS_EVENT).toBe("desktop-settings");
  });

  it.each([
    [{ platform: "linux" }, "linux", "this computer", "Wrenfield for Linux"],
    [{ platform: "macos" }, "macos", "this Mac", "Wrenfield for macOS"],
    [{}, "macos", "this Mac", "Wrenfield for macOS"],
  ])("the configuration %j picks the platform %s and its words", async (members, platform, thisComputer, appName) => {
    const bridge = await load({ __WRENFIELD_DESKTOP__: { appUrl: "", serverUrl: "", version: "1.2.3", ...members } });
    const { words } = await import("./platform-words.ts");
    expect(bridge.analytics.platform).toBe(platform);
    expect([words.thisComputer, words.appName]).toEqual([thisComputer, appName]);
  });

  it("listen hands over only the payload", async () => {
    const bridge = await load({ __WRENFIELD_BRIDGE__: fakeBridge(null) });
    const seen: unknown[] = [];
    await bridge.desktopListen("x", (payload) => seen.push(payload));
    expect(seen).toEqual([{ value: 1 }]);
  });

  it.each([
    [null, null],
    ["/home/ada/site", "/home/ada/site"],
    [["/home/ada/one"], "/home/ada/one"],
    [[], null],
  ])("pickFolder turns the dialog's answer %j into %j", async (answer, expected) => {
    const fake = fakeBridge(answer);
    const bridge = await load({ __WRENFIELD_BRIDGE__: fake });
    expect(await bridge.pickFolder()).toBe(expected);
    expect(fake.invoke).toHaveBeenCalledWith("dialog_open", { directory: true, multiple: false, title: "Choose the project's folder" });
  });
});
