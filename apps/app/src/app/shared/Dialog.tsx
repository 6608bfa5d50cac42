// A modal dialog on the native <dialog>: the page behind is inert, Tab stays inside, Escape and a
// click outside close it, and the focus goes back where it was when it closes.
import { useEffect, useId, useRef, type ReactNode } from "react";
import "./shared.css";

export interface DialogProps {
  /** The heading, also the dialog's accessible name. */
  title: string;
  /** A line under the heading, also the dialog's accessible description. */
  description?: ReactNode;
  /** Called on Escape, on a click outside (unless `closeOnBackdrop` is false) and by the dialog's own Cancel. */
  onClose(): void;
  children?: ReactNode;
  /** Extra classes on the dialog: "wide" gives room for a form. */
  className?: string;
  /** A click outside the dialog closes it; true by default. */
  closeOnBackdrop?: boolean;
}

export function Dialog({ title, description, onClose, children, className, closeOnBackdrop = true }: DialogProps) {
  const ref = useRef<HTMLDialogElement>(null);
  const titleId = useId();
  const descriptionId = useId();
  const close = useRef(onClose);
  close.current = onClose;

  useEffect(() => {
    const dialog = ref.current!;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    if (!dialog.open) dialog.showModal();
    return () => {
      dialog.close();
      // The opener may be gone (a row deleted from the dialog); then the focus stays on the page.
      if (opener?.isConnected) opener.focus();
    };
  }, []);

  return (
    <dialog
      ref={ref}
      className={`dialog ${className ?? ""}`}
      aria-labelledby={titleId}
      aria-describedby={description ? descriptionId : undefined}
      onCancel={(event) => {
        event.preventDefault();
        close.current();
      }}
      onMouseDown={(event) => {
        // The dialog element itself is hit only on its backdrop: its content fills the inner box.
        if (closeOnBackdrop && event.target === ref.current) close.current();
      }}
    >
      <div className="dialog-body">
        <h2 id={titleId} className="dialog-title">
          {title}
        </h2>
        {description && (
          <p id={descriptionId} className="dialog-description">
            {description}
          </p>
        )}
        {children}
      </div>
    </dialog>
  );
}
