// Quit without loss: the shell waits for the store to reach storage before it ends the process.
// The page says at once that its flush has started, so that the shell keeps waiting however long
// the flush takes (a large store also rewrites the older version's copy); see src/windows/quit.h.
import type { LocalStore } from "@wrenfield/domain";
import { desktopListen } from "./bridge.ts";
import { desktopFlushed, desktopFlushStarted } from "./commands.ts";

export function answerQuitRequests(store: LocalStore): Promise<() => void> {
  return desktopListen("desktop-will-quit", () => {
    void desktopFlushStarted().catch(() => undefined);
    void store
      .flush()
      .catch((error: unknown) => console.error("[desktop] flush before quit failed", error))
      .then(desktopFlushed)
      .catch(() => undefined);
  });
}
