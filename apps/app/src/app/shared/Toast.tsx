// The one toast at the foot of the window: a short message, often with an Undo, that leaves by
// itself after a few seconds (held while the pointer or the focus is on it).
import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from "react";
import "./shared.css";

export const TOAST_MS = 6000;

export interface ToastOptions {
  message: string;
  /** A button beside the message, such as Undo; pressing it closes the toast. */
  action?: { label: string; run(): void };
  /** How long it stays; `TOAST_MS` by default. */
  durationMs?: number;
}

interface ToastApi {
  /** Shows the toast, replacing the one showing. */
  show(options: ToastOptions): void;
  dismiss(): void;
}

const ToastContext = createContext<ToastApi | null>(null);

export function useToast(): ToastApi {
  const api = useContext(ToastContext);
  if (!api) throw new Error("useToast needs a ToastProvider above it");
  return api;
}

export function ToastProvider({ children }: { children: ReactNode }) {
  const [toast, setToast] = useState<(ToastOptions & { id: number }) | null>(null);
  const [held, setHeld] = useState(false);
  const count = useRef(0);
  const show = useCallback((options: ToastOptions) => setToast({ ...options, id: ++count.current }), []);
  const dismiss = useCallback(() => setToast(null), []);
  const api = useRef<ToastApi>({ show, dismiss }).current;

  useEffect(() => {
    if (!toast || held) return;
    const timer = setTimeout(() => setToast((now) => (now?.id === toast.id ? null : now)), toast.durationMs ?? TOAST_MS);
    return () => clearTimeout(timer);
  }, [toast, held]);

  return (
    <ToastContext.Provider value={api}>
      {children}
      <div className="toast-region" role="status" aria-live="polite">
        {toast && (
          <div
            key={toast.id}
            className="toast"
            onMouseEnter={() => setHeld(true)}
            onMouseLeave={() => setHeld(false)}
            onFocus={() => setHeld(true)}
            onBlur={() => setHeld(false)}
          >
            <span className="toast-message">{toast.message}</span>
            {toast.action && (
              <button
                type="button"
                className="toast-action"
                onClick={() => {
                  toast.action!.run();
                  setToast(null);
                  setHeld(false);
                }}
              >
                {toast.action.label}
              </button>
            )}
            <button type="button" className="toast-close" aria-label="Dismiss" onClick={() => (setToast(null), setHeld(false))}>
              ×
            </button>
          </div>
        )}
      </div>
    </ToastContext.Provider>
  );
}
