import { useEffect, useState, type ReactNode } from "react";
import { useServices } from "../hooks.ts";
import { Dialog } from "../shared/Dialog.tsx";
import { useShortcut } from "../shared/shortcuts.tsx";
import { useToast } from "../shared/Toast.tsx";
import { ConfirmProvider } from "./confirm.tsx";
import { commitWhenHidden } from "./deferred.ts";
import { onNotice } from "./feedback.ts";
import { QuickEntryContext, type QuickEntryDefaults } from "./quick-entry-context.ts";
import { QuickEntryForm } from "./QuickEntryForm.tsx";
import { watchReminders } from "./reminders.ts";

/**
 * What the task screens need on every screen: the "New to-do" quick entry (Q, or Ctrl+Space even
 * while typing), reminders, the toast for their undo, confirmations, and writing delayed changes
 * before the page is hidden.
 */
export function TaskHost({ children }: { children: ReactNode }) {
  const { store } = useServices();
  const toast = useToast();
  const [entry, setEntry] = useState<QuickEntryDefaults | null>(null);

  useShortcut("q", "New to-do", () => setEntry({}));
  useEffect(() => watchReminders(store), [store]);
  useEffect(() => commitWhenHidden(() => store.flush()), [store]);
  useEffect(
    () =>
      onNotice((notice) =>
        toast.show({
          message: notice.message,
          action: notice.undo ? { label: "Undo", run: notice.undo } : undefined,
          durationMs: notice.ms,
        }),
      ),
    [toast],
  );
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!event.ctrlKey || event.altKey || event.metaKey || event.code !== "Space" || document.querySelector("dialog[open]")) return;
      event.preventDefault();
      setEntry({});
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  return (
    <QuickEntryContext.Provider value={setEntry}>
      <ConfirmProvider>
        {children}
        {entry && (
          <Dialog title="New to-do" onClose={() => setEntry(null)} className="wide" closeOnBackdrop={false}>
            <QuickEntryForm defaults={entry} onDone={() => setEntry(null)} />
          </Dialog>
        )}
      </ConfirmProvider>
    </QuickEntryContext.Provider>
  );
}
