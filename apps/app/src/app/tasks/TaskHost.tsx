import { useEffect, useState, type ReactNode } from "react";
import { useServices } from "../hooks.ts";
import { commitWhenHidden } from "./deferred.ts";
import { QuickEntryContext, type QuickEntryDefaults } from "./quick-entry-context.ts";
import { QuickEntryForm } from "./QuickEntryForm.tsx";
import { watchReminders } from "./reminders.ts";

/** True while the person is typing somewhere, where a bare letter must stay a letter. */
function typing(target: EventTarget | null): boolean {
  const element = target as HTMLElement | null;
  if (!element) return false;
  return element.isContentEditable || ["INPUT", "TEXTAREA", "SELECT"].includes(element.tagName);
}

/**
 * What the task screens need for the whole page: the "New to-do" quick entry (Q or Ctrl+Space
 * from anywhere), reminders, and writing delayed changes before the page is hidden.
 */
export function TaskHost({ children }: { children: ReactNode }) {
  const { store } = useServices();
  const [entry, setEntry] = useState<QuickEntryDefaults | null>(null);

  useEffect(() => watchReminders(store), [store]);
  useEffect(() => commitWhenHidden(() => store.flush()), [store]);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || document.querySelector("dialog[open]")) return;
      const ctrlSpace = event.ctrlKey && !event.altKey && !event.metaKey && event.code === "Space";
      const bareQ = !event.ctrlKey && !event.altKey && !event.metaKey && event.key.toLowerCase() === "q" && !typing(event.target);
      if (!ctrlSpace && !bareQ) return;
      event.preventDefault();
      setEntry({});
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  return (
    <QuickEntryContext.Provider value={setEntry}>
      {children}
      {entry && (
        <dialog
          className="dialog"
          aria-label="New to-do"
          ref={(element) => {
            if (element && !element.open) element.showModal();
          }}
          onClose={() => setEntry(null)}
        >
          <QuickEntryForm defaults={entry} onDone={() => setEntry(null)} />
        </dialog>
      )}
    </QuickEntryContext.Provider>
  );
}
