// Session handoff between the shell and the window, with the real SDK against the development server.
import { useDevServer } from "@wrenfield/server-conformance";
import { signedInUser } from "@wrenfield/server-conformance/sdk";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { WindowSession } from "../src/desktop/contract.ts";
import type { FakeAnswer } from "./fake-bridge.ts";
import { startPages, type Pages } from "./pages.ts";

const PASSWORD = "correct horse";
let pages: Pages;
const server = useDevServer();

beforeAll(async () => {
  pages = await startPages();
});
afterAll(async () => {
  await pages?.close();
});

async function shellSession(): Promise<WindowSession & { email: string }> {
  const user = await signedInUser(server.url, PASSWORD);
  return { token: user.pb.authStore.token, record: { collectionName: "users", email: user.email, id: user.id }, email: user.email };
}

async function open(path: string, answers: Record<string, FakeAnswer>, pageSession?: WindowSession): Promise<Page> {
  const desktop = { appUrl: "https://app.wrenfield.app", serverUrl: server.url, version: "0.1.0" };
  return pages.open(path, { answers, desktop, pageAuth: pageSession ?? null });
}

const pageToken = (page: Page) => page.evaluate(() => (JSON.parse(localStorage.getItem("pocketbase_auth") ?? "null")?.token as string | undefined) ?? "");
const callsOf = (page: Page, command: string) =>
  page.evaluate((name) => window.fakeBridge.calls.filter((call) => call.command === name).map((call) => call.args), command);
const waitForCall = (page: Page, command: string, count = 1) =>
  page.waitForFunction(([name, n]) => window.fakeBridge.calls.filter((call) => call.command === name).length >= (n as number), [command, count] as const);

describe("session handoff", () => {
  it("adopts the shell's session, refreshes it and hands the fresh token back", async () => {
    const shell = await shellSession();
    const page = await open("/login", { desktop_session_get: { value: { token: shell.token, record: shell.record } } });
    await page.waitForURL("**/app");
    await waitForCall(page, "desktop_session_set");
    const [set] = (await callsOf(page, "desktop_session_set")) as { token: string; record: { id: string; email: string } }[];
    expect(set!.record).toMatchObject({ id: shell.record.id, email: shell.email });
    expect(set!.token).toBe(await pageToken(page));
    expect(await page.locator(".sidebar-foot").textContent()).toBe(shell.email);
  });

  it("a null answer in time clears a session the page kept from before", async () => {
    const kept = await shellSession();
    const page = await open("/app", { desktop_session_get: { value: null } }, kept);
    await page.waitForFunction(() => !localStorage.getItem("pocketbase_auth") || JSON.parse(localStorage.getItem("pocketbase_auth")!).token === "");
    await page.waitForSelector(".sidebar-foot a[href='/login']");
  });

  it("a late answer is adopted when it comes", async () => {
    const shell = await shellSession();
    const page = await open("/app", { desktop_session_get: { waitFor: "session" } });
    await waitForCall(page, "desktop_session_get");
    await page.waitForTimeout(1800);
    expect(await pageToken(page)).toBe("");
    await page.evaluate((value) => window.fakeBridge.release("session", value), { token: shell.token, record: shell.record });
    await page.waitForSelector(`text=${shell.email}`);
  });

  it("signing in inside the window during a late answer sends the window's session instead", async () => {
    const shell = await shellSession();
    const windowUser = await shellSession();
    const page = await open("/login", { desktop_session_get: { waitFor: "session" } });
    await waitForCall(page, "desktop_session_get");
    await page.waitForTimeout(1700);
    await page.fill("input[name=email]", windowUser.email);
    await page.fill("input[name=password]", PASSWORD);
    await page.click("button[type=submit]");
    await page.waitForURL("**/app");
    const signedIn = await pageToken(page);
    await page.evaluate((value) => window.fakeBridge.release("session", value), { token: shell.token, record: shell.record });
    await waitForCall(page, "desktop_session_set");
    const [set] = (await callsOf(page, "desktop_session_set")) as { token: string; record: { id: string } }[];
    expect(set!.token).toBe(signedIn);
    expect(set!.record.id).toBe(windowUser.record.id);
    expect(await pageToken(page)).toBe(signedIn);
  });

  it("pushed sessions: a new one signs the page in and opens guarded routes, null signs it out, the same token changes nothing", async () => {
    const shell = await shellSession();
    const page = await open("/login", { desktop_session_get: { value: null } });
    await waitForCall(page, "desktop_session_get");
    await page.waitForTimeout(300);
    await page.evaluate((value) => window.fakeBridge.emit("desktop-session", value), { token: shell.token, record: shell.record });
    await page.waitForURL("**/app");
    // One hand-back for the adopted token, one for the refreshed one.
    await waitForCall(page, "desktop_session_set", 2);
    const token = await pageToken(page);
    const setsBefore = (await callsOf(page, "desktop_session_set")).length;

    await page.evaluate((value) => window.fakeBridge.emit("desktop-session", value), { token, record: shell.record });
    await page.waitForTimeout(300);
    expect((await callsOf(page, "desktop_session_set")).length).toBe(setsBefore);

    await page.evaluate(() => window.fakeBridge.emit("desktop-session", null));
    await waitForCall(page, "desktop_session_clear");
    expect(await pageToken(page)).toBe("");
    await page.waitForSelector(".sidebar-foot a[href='/login']");
  });

  it("the window's sign-in shows a refusal and stays signed out", async () => {
    const user = await shellSession();
    const page = await open("/login", { desktop_session_get: { value: null } });
    await page.fill("input[name=email]", user.email);
    await page.fill("input[name=password]", "wrong password");
    await page.click("button[type=submit]");
    await page.waitForSelector("[role=alert]");
    expect(await page.locator("[role=alert]").textContent()).toBe("Wrong email or password.");
    expect(await pageToken(page)).toBe("");
    expect(await callsOf(page, "desktop_session_set")).toEqual([]);
  });

  it.each([
    ["the server refuses the token", { status: 401, body: { status: 401, message: "The request requires valid record authorization token.", data: {} } }, false],
    ["the account is unverified", { status: 403, body: { status: 403, message: "auth/unverified", data: {} } }, true],
  ])("refresh at start when %s", async (_name, fault, kept) => {
    const shell = await shellSession();
    await server.fault({ path: "/api/collections/users/auth-refresh", method: "POST", ...fault, times: 1 });
    const page = await open("/app", { desktop_session_get: { value: { token: shell.token, record: shell.record } } });
    await waitForCall(page, "desktop_session_get");
    if (kept) await page.waitForTimeout(2500);
    else await page.waitForFunction(() => !JSON.parse(localStorage.getItem("pocketbase_auth") ?? "null")?.token);
    expect(await pageToken(page)).toBe(kept ? shell.token : "");
    await server.clearFaults();
  });

  it("refresh at start keeps the session when the server cannot be reached", async () => {
    const shell = await shellSession();
    const page = await pages.open(
      "/app",
      { answers: { desktop_session_get: { value: { token: shell.token, record: shell.record } } }, desktop: { appUrl: "", serverUrl: "http://127.0.0.1:9", version: "0.1.0" } },
    );
    await waitForCall(page, "desktop_session_get");
    await page.waitForTimeout(2500);
    expect(await pageToken(page)).toBe(shell.token);
  });
});
