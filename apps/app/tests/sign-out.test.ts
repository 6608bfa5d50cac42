// Signing out from the menu bar, with the real store, sync engine and SDK against the development
// server: what waits is sent first (or kept for the account), then no account data stays.
import { startDevServer, type DevServer } from "@wrenfield/server-conformance";
import { signedInUser } from "@wrenfield/server-conformance/sdk";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { SHOTS, startPages, type Pages } from "./pages.ts";

let pages: Pages;
let server: DevServer;

beforeAll(async () => {
  [pages, server] = await Promise.all([startPages(), startDevServer()]);
});
afterAll(async () => {
  await Promise.all([pages?.close(), server?.stop()]);
});

/** A user with one project on the server, and the window signed in as that user through the shell. */
async function signedInWindow(): Promise<{ page: Page; device: Awaited<ReturnType<typeof signedInUser>>; projectId: string; session: unknown }> {
  const device = await signedInUser(server.url);
  const project = await device.pb.collection("projects").create({ name: "Website", status: "active" });
  const session = { token: device.pb.authStore.token, record: { collectionName: "users", email: device.email, id: device.id } };
  const page = await pages.open("/app/projects", {
    answers: { desktop_session_get: { value: session } },
    desktop: { appUrl: "https://app.wrenfield.app", serverUrl: server.url, version: "0.1.0" },
  });
  await page.waitForSelector("[aria-label=Projects] .list-name >> text=Website");
  return { page, device, projectId: project.id, session };
}

async function rename(page: Page, name: string): Promise<void> {
  await page.getByRole("button", { name: "Edit", exact: true }).click();
  await page.fill("#project-name", name);
  await page.click("form[aria-label=Project] button[type=submit]");
  await page.waitForSelector("form[aria-label=Project]", { state: "detached" });
}

/** What the shell sends the window when the popover signs out. */
const signOutFromThePopover = (page: Page) => page.evaluate(() => window.fakeBridge.emit("desktop-session", null));

async function showsNoAccountData(page: Page): Promise<void> {
  await page.waitForSelector("text=No projects yet.");
  await page.waitForSelector(".sidebar-foot a[href='/login']");
  expect(await page.locator("[aria-label=Projects] li").count()).toBe(0);
}

describe("signing out from the menu bar", () => {
  it("sends the edit still waiting, then the window holds no account data; signing in again brings it back", async () => {
    const { page, device, projectId, session } = await signedInWindow();
    // The edit's own push fails once; its retry would come seconds later.
    await server.fault({ path: `/api/collections/projects/records/${projectId}`, method: "PATCH", status: 503, times: 1 });
    await rename(page, "Website, edited");
    await page.waitForTimeout(300);
    expect((await device.pb.collection("projects").getOne(projectId)).name).toBe("Website");

    await signOutFromThePopover(page);
    await showsNoAccountData(page);
    expect((await device.pb.collection("projects").getOne(projectId)).name).toBe("Website, edited");
    expect(await page.locator(".notice-banner").count()).toBe(0);

    await page.evaluate((value) => window.fakeBridge.emit("desktop-session", value), session);
    await page.waitForSelector("[aria-label=Projects] .list-name >> text=Website, edited");
  });

  it("keeps an edit the server cannot take for the account, says so, and sends it at the next sign-in", async () => {
    const { page, device, projectId, session } = await signedInWindow();
    await server.fault({ path: "/api/collections/projects/*", status: 503 });
    await rename(page, "Edited offline");

    await signOutFromThePopover(page);
    await showsNoAccountData(page);
    await page.waitForSelector(".notice-banner");
    expect(await page.locator(".notice-banner span").textContent()).toBe(
      `1 change couldn't reach the server before you signed out. It's kept for ${device.email} and will be sent when you sign in again.`,
    );
    await page.screenshot({ path: `${SHOTS}app-signed-out-unsent.png` });
    await server.clearFaults();
    expect((await device.pb.collection("projects").getOne(projectId)).name).toBe("Website");

    await page.evaluate((value) => window.fakeBridge.emit("desktop-session", value), session);
    await page.waitForSelector("[aria-label=Projects] .list-name >> text=Edited offline");
    await expect.poll(async () => (await device.pb.collection("projects").getOne(projectId)).name, { timeout: 15_000 }).toBe("Edited offline");
    await page.click(".notice-banner button");
    expect(await page.locator(".notice-banner").count()).toBe(0);
  });
});
