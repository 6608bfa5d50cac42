// Quit without loss: the shell waits for the store to reach storage before it ends the process.
import type { LocalStore } from "@wrenfield/domain";
import { desktopListen } from "./bridge.ts";
import { desktopFlushed } from "./commands.ts";

export function answerQuitRequests(store: LocalStore): Promise<() => void> {
  return desktopListen("desktop-will-quit", () => {
    void store
      .flush()
      .catch((error: unknown) => console.error("[desktop] flush before quit failed", error))
      .then(desktopFlushed)
      .catch(() => undefined);
  });
}
