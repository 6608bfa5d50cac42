// Keyboard shortcuts: single keys while no field has the focus and no dialog is open, G then a
// letter to go to a screen, and "?" for the list. A screen's shortcut overrides the frame's for
// the same key while the screen is shown.
import { createContext, useContext, useEffect, useRef, useState, type ReactNode } from "react";
import { useNavigate } from "react-router-dom";
import { Dialog } from "./Dialog.tsx";
import { SCREENS } from "./screens.ts";
import "./shared.css";

/** How long G waits for its letter. */
const GO_WAIT_MS = 1500;

interface Binding {
  label: string;
  run(): void;
  /** Used only while no other binding holds the key: the frame's, which a screen's overrides. */
  fallback: boolean;
}

interface Registry {
  add(key: string, binding: { current: Binding }): () => void;
  openHelp(): void;
}

const ShortcutContext = createContext<Registry | null>(null);

/**
 * Binds `key` (as `KeyboardEvent.key`: "s", "/", "?") to `run` while the calling component is
 * shown and `enabled` holds. `label` is what the "?" list says it does. A `fallback` binding
 * (the frame's) gives way to any other for the same key (a screen's).
 */
export function useShortcut(key: string, label: string, run: () => void, enabled = true, fallback = false): void {
  const registry = useContext(ShortcutContext);
  const binding = useRef<Binding>({ label, run, fallback });
  binding.current = { label, run, fallback };
  useEffect(() => (registry && enabled ? registry.add(key, binding) : undefined), [registry, key, enabled]);
}

function typingInto(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  if (target instanceof HTMLInputElement) return !["checkbox", "radio", "button", "submit", "reset", "range", "color"].includes(target.type);
  return target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement;
}

/** The binding a key runs: the latest that isn't a fallback, else the latest fallback. */
function active(list: Array<{ current: Binding }> | undefined): { current: Binding } | undefined {
  if (!list) return undefined;
  return [...list].reverse().find((binding) => !binding.current.fallback) ?? list.at(-1);
}

const KEY_NAMES: Record<string, string> = { "/": "/", "?": "?", ",": "," };
const keyName = (key: string) => KEY_NAMES[key] ?? key.toUpperCase();

export function ShortcutsProvider({ children }: { children: ReactNode }) {
  const navigate = useNavigate();
  const bindings = useRef(new Map<string, Array<{ current: Binding }>>()).current;
  const [helpOpen, setHelpOpen] = useState(false);
  const registry = useRef<Registry>({
    openHelp: () => setHelpOpen(true),
    add(key, binding) {
      const list = bindings.get(key) ?? [];
      list.push(binding);
      bindings.set(key, list);
      return () => {
        const at = list.indexOf(binding);
        if (at >= 0) list.splice(at, 1);
      };
    },
  }).current;

  useEffect(() => {
    let goUntil = 0;
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.defaultPrevented || event.ctrlKey || event.metaKey || event.altKey || event.isComposing) return;
      if (typingInto(event.target) || document.querySelector("dialog[open]")) return;
      const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
      if (Date.now() < goUntil) {
        goUntil = 0;
        const screen = SCREENS.find((s) => s.goKey === key);
        if (screen) {
          event.preventDefault();
          navigate(screen.path);
        }
        return;
      }
      if (key === "g") {
        goUntil = Date.now() + GO_WAIT_MS;
        return;
      }
      if (event.key === "?") {
        event.preventDefault();
        setHelpOpen(true);
        return;
      }
      const binding = active(bindings.get(key));
      if (!binding) return;
      event.preventDefault();
      binding.current.run();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [bindings, navigate]);

  const help = [...bindings.entries()].flatMap(([key, list]) => {
    const top = active(list);
    return top ? [{ key, label: top.current.label }] : [];
  });
  return (
    <ShortcutContext.Provider value={registry}>
      {children}
      {helpOpen && (
        <Dialog title="Keyboard shortcuts" onClose={() => setHelpOpen(false)} className="shortcuts-dialog">
          <dl className="shortcut-list">
            {help.map(({ key, label }) => (
              <div key={key}>
                <dt>
                  <kbd>{keyName(key)}</kbd>
                </dt>
                <dd>{label}</dd>
              </div>
            ))}
            {SCREENS.map((screen) => (
              <div key={screen.path}>
                <dt>
                  <kbd>G</kbd> then <kbd>{keyName(screen.goKey)}</kbd>
                </dt>
                <dd>Go to {screen.label}</dd>
              </div>
            ))}
            <div>
              <dt>
                <kbd>?</kbd>
              </dt>
              <dd>Show these shortcuts</dd>
            </div>
          </dl>
          <div className="dialog-actions">
            <span className="spacer" />
            <button type="button" onClick={() => setHelpOpen(false)}>
              Close
            </button>
          </div>
        </Dialog>
      )}
    </ShortcutContext.Provider>
  );
}

/** Opens the list of shortcuts, for a button that shows where they are. */
export function useShortcutHelp(): () => void {
  const registry = useContext(ShortcutContext);
  return () => registry?.openHelp();
}
