// A stand-in for the shell's bridge script, injected before the page's own scripts: the shell
// itself cannot run inside Chromium. It answers commands from a table and records every call.

import type { DesktopConfig } from "../src/desktop/bridge.ts";

export type FakeAnswer = { value: unknown } | { reject: string } | { waitFor: string };

export interface FakeBridgeOptions {
  answers: Record<string, FakeAnswer>;
  /** The desktop configuration object the shell injects; the popover gets only its platform. */
  desktop?: Partial<DesktopConfig> | null;
  /** A session an earlier version of the page left in its local storage (the SDK's default store). */
  pageAuth?: { token: string; record: unknown } | null;
}

export interface FakeCall {
  command: string;
  args: Record<string, unknown> | undefined;
}

declare global {
  interface Window {
    fakeBridge: {
      calls: FakeCall[];
      answers: Record<string, FakeAnswer>;
      emit(event: string, payload: unknown): void;
      release(name: string, value: unknown): void;
    };
  }
}

/** Runs inside the page: keep it free of outside references. */
export function installFakeBridge(options: FakeBridgeOptions): void {
  const handlers = new Map<string, Set<(event: { event: string; payload: unknown }) => void>>();
  const waiting = new Map<string, (value: unknown) => void>();
  const released = new Map<string, unknown>();
  const fake = {
    calls: [] as { command: string; args: Record<string, unknown> | undefined }[],
    answers: options.answers,
    emit(event: string, payload: unknown) {
      for (const handler of handlers.get(event) ?? []) handler({ event, payload });
    },
    release(name: string, value: unknown) {
      const resolve = waiting.get(name);
      if (resolve) resolve(value);
      else released.set(name, value);
    },
  };
  const bridge = {
    invoke(command: string, args?: Record<string, unknown>): Promise<unknown> {
      fake.calls.push({ command, args: args === undefined ? undefined : JSON.parse(JSON.stringify(args)) });
      const answer = fake.answers[command];
      if (!answer) return Promise.resolve(null);
      // The shell rejects with the command's error text itself.
      if ("reject" in answer) return Promise.reject(answer.reject);
      if ("waitFor" in answer) {
        if (released.has(answer.waitFor)) return Promise.resolve(released.get(answer.waitFor));
        return new Promise((resolve) => waiting.set(answer.waitFor, resolve));
      }
      return Promise.resolve(structuredClone(answer.value));
    },
    listen(event: string, handler: (event: { event: string; payload: unknown }) => void): Promise<() => void> {
      const set = handlers.get(event) ?? new Set();
      set.add(handler);
      handlers.set(event, set);
      return Promise.resolve(() => set.delete(handler));
    },
  };
  Object.defineProperty(window, "__WRENFIELD_BRIDGE__", { value: Object.freeze(bridge), writable: false });
  if (options.desktop) Object.defineProperty(window, "__WRENFIELD_DESKTOP__", { value: options.desktop });
  window.fakeBridge = fake;
  if (options.pageAuth && sessionStorage.getItem("fake-auth-seeded") === null) {
    sessionStorage.setItem("fake-auth-seeded", "1");
    localStorage.setItem("pocketbase_auth", JSON.stringify(options.pageAuth));
  }
}
