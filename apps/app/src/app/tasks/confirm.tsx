// Asking before an action that cannot be taken back, in the shared dialog.
import { createContext, useCallback, useContext, useRef, useState, type ReactNode } from "react";
import { Dialog } from "../shared/Dialog.tsx";

export interface ConfirmOptions {
  title: string;
  message: string;
  /** The button that goes ahead. */
  confirm: string;
  danger?: boolean;
}

type Ask = (options: ConfirmOptions) => Promise<boolean>;

const ConfirmContext = createContext<Ask>(async () => false);

export function useConfirm(): Ask {
  return useContext(ConfirmContext);
}

export function ConfirmProvider({ children }: { children: ReactNode }) {
  const [asking, setAsking] = useState<ConfirmOptions | null>(null);
  const answer = useRef<(yes: boolean) => void>(() => undefined);
  const ask = useCallback<Ask>(
    (options) =>
      new Promise((resolve) => {
        answer.current(false);
        answer.current = resolve;
        setAsking(options);
      }),
    [],
  );
  const settle = (yes: boolean) => {
    answer.current(yes);
    answer.current = () => undefined;
    setAsking(null);
  };
  return (
    <ConfirmContext.Provider value={ask}>
      {children}
      {asking && (
        <Dialog title={asking.title} description={asking.message} onClose={() => settle(false)}>
          <div className="dialog-actions">
            <span className="spacer" />
            <button type="button" onClick={() => settle(false)}>
              Cancel
            </button>
            <button type="button" className={asking.danger ? "danger" : "primary"} autoFocus onClick={() => settle(true)}>
              {asking.confirm}
            </button>
          </div>
        </Dialog>
      )}
    </ConfirmContext.Provider>
  );
}
