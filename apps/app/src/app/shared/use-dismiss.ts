import { useEffect, type RefObject } from "react";

/**
 * Calls `onDismiss` on Escape and on a press outside `ref` (and outside `also`, such as the
 * button that opened it) while `open` holds: for menus and panels that aren't modal.
 */
export function useDismiss(open: boolean, ref: RefObject<HTMLElement | null>, onDismiss: () => void, also?: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    if (!open) return;
    const onPointer = (event: PointerEvent) => {
      const target = event.target as Node;
      if (ref.current?.contains(target) || also?.current?.contains(target)) return;
      // A press inside a dialog opened from the panel leaves the panel alone.
      if (target instanceof Element && target.closest("dialog[open]")) return;
      onDismiss();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented || document.querySelector("dialog[open]")) return;
      event.preventDefault();
      onDismiss();
    };
    document.addEventListener("pointerdown", onPointer, true);
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("pointerdown", onPointer, true);
      document.removeEventListener("keydown", onKey);
    };
  }, [open, ref, also, onDismiss]);
}
