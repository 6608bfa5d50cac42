// Session handoff between the shell and the window, with the real SDK against the development server.
import { useDevServer } from "@wrenfield/server-conformance";
import { signedInUser } from "@wrenfield/server-conformance/sdk";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import type { WindowSession } from "../src/desktop/contract.ts";
import type { FakeAnswer } from "./fake-bridge.ts";
import { usePages } from "./pages.ts";

const PASSWORD = "correct horse";
const server = useDevServer();
const pages = usePages();

async function shellSession(): Promise<WindowSession & { email: string }> {
  const user = await signedInUser(server.url, PASSWORD);
  return { token: user.pb.authStore.token, record: { collectionName: "users", email: user.email, id: user.id }, email: user.email };
}

async function open(path: string, answers: Record<string, FakeAnswer>, pageSession?: WindowSession): Promise<Page> {
  const desktop = { appUrl: "https://app.wrenfield.app", serverUrl: server.url, version: "0.1.0" };
  return pages.open(path, { answers, desktop, pageAuth: pageSession ?? null });
}

/** Whether any text the page keeps in its local or session storage holds `token`. */
const storageHolds = (page: Page, token: string) =>
  page.evaluate((wanted) => {
    const values = (storage: Storage) => Array.from({ length: storage.length }, (_, i) => storage.getItem(storage.key(i)!) ?? "");
    return [...values(localStorage), ...values(sessionStorage)].some((value) => value.includes(wanted));
  }, token);
const signedInAs = (page: Page, email: string) => page.waitForSelector(`.sidebar-foot >> text=${email}`);
const signedOut = (page: Page) => page.waitForSelector(".sidebar-foot a[href='/login']");
/** The token the page handed the shell last, "" after it cleared. */
const handedBack = (page: Page) =>
  page.evaluate(() => {
    const last = window.fakeBridge.calls.filter((call) => call.command === "desktop_session_set" || call.command === "desktop_session_clear").at(-1);
    return last?.command === "desktop_session_set" ? (last.args?.token as string) : "";
  });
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
    expect(await page.locator(".sidebar-foot").textContent()).toBe(shell.email);
  });

  it("keeps the session in memory only: no token in the page's storage, and one left there by an earlier version is gone unused", async () => {
    const shell = await shellSession();
    const left = await shellSession();
    const page = await open("/app", { desktop_session_get: { value: { token: shell.token, record: shell.record } } }, left);
    await signedInAs(page, shell.email);
    await waitForCall(page, "desktop_session_set");
    const fresh = await handedBack(page);
    for (const token of [shell.token, fresh, left.token]) expect(await storageHolds(page, token)).toBe(false);

    // With no answer from the shell yet, the session left behind is not used either.
    const waiting = await open("/app", { desktop_session_get: { waitFor: "never" } }, left);
    await signedOut(waiting);
    expect(await storageHolds(waiting, left.token)).toBe(false);
  });

  it("a late answer is adopted when it comes", async () => {
    const shell = await shellSession();
    const page = await open("/app", { desktop_session_get: { waitFor: "session" } });
    await waitForCall(page, "desktop_session_get");
    await page.waitForTimeout(1800);
    await signedOut(page);
    await page.evaluate((value) => window.fakeBridge.release("session", value), { token: shell.token, record: shell.record });
    await signedInAs(page, shell.email);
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
    await page.evaluate((value) => window.fakeBridge.release("session", value), { token: shell.token, record: shell.record });
    await waitForCall(page, "desktop_session_set");
    const [set] = (await callsOf(page, "desktop_session_set")) as { token: string; record: { id: string } }[];
    expect(set!.token).not.toBe(shell.token);
    expect(set!.record.id).toBe(windowUser.record.id);
    await page.waitForTimeout(300);
    expect(await page.locator(".sidebar-foot").textContent()).toBe(windowUser.email);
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
    const token = await handedBack(page);
    const setsBefore = (await callsOf(page, "desktop_session_set")).length;

    await page.evaluate((value) => window.fakeBridge.emit("desktop-session", value), { token, record: shell.record });
    await page.waitForTimeout(300);
    expect((await callsOf(page, "desktop_session_set")).length).toBe(setsBefore);

    await page.evaluate(() => window.fakeBridge.emit("desktop-session", null));
    await waitForCall(page, "desktop_session_clear");
    await signedOut(page);
  });

  it("the window's sign-in shows a refusal and stays signed out", async () => {
    const user = await shellSession();
    const page = await open("/login", { desktop_session_get: { value: null } });
    await page.fill("input[name=email]", user.email);
    await page.fill("input[name=password]", "wrong password");
    await page.click("button[type=submit]");
    await page.waitForSelector("[role=alert]");
    expect(await page.locator("[role=alert]").textContent()).toBe("Wrong email or password.");
    expect(await callsOf(page, "desktop_session_set")).toEqual([]);
  });

  it("sign-up with an email already in use says so in a sentence", async () => {
    const user = await shellSession();
    const page = await open("/signup", { desktop_session_get: { value: null } });
    await page.fill("input[name=email]", user.email);
    await page.fill("input[name=password]", PASSWORD);
    await page.click("button[type=submit]");
    await page.waitForSelector("[role=alert]");
    expect(await page.locator("[role=alert]").textContent()).toBe("An account with this email already exists. Sign in instead, or use another email.");
  });

  it.each([
    ["the server refuses the token", { status: 401, body: { status: 401, message: "The request requires valid record authorization token.", data: {} } }, false],
    ["the account is unverified", { status: 403, body: { status: 403, message: "auth/unverified", data: {} } }, true],
  ])("refresh at start when %s", async (_name, fault, kept) => {
    const shell = await shellSession();
    await server.fault({ path: "/api/collections/users/auth-refresh", method: "POST", ...fault, times: 1 });
    const page = await open("/app", { desktop_session_get: { value: { token: shell.token, record: shell.record } } });
    await waitForCall(page, "desktop_session_get");
    if (kept) {
      await page.waitForTimeout(2500);
      expect(await callsOf(page, "desktop_session_clear")).toEqual([]);
      await signedInAs(page, shell.email);
    } else {
      await waitForCall(page, "desktop_session_clear");
      await signedOut(page);
    }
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
    expect(await callsOf(page, "desktop_session_clear")).toEqual([]);
    await signedInAs(page, shell.email);
  });
});
