// What the task screens tell the person after an action: a change that can be taken back, or a
// refusal. The page's toast draws these.
export interface Notice {
  id: number;
  message: string;
  /** Offered while the change can still be taken back. */
  undo?: () => void;
  /** How long the notice stays. */
  ms: number;
  tone: "info" | "error";
}

type Listener = (notice: Notice) => void;
const listeners = new Set<Listener>();
let next = 1;

export function onNotice(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function offerUndo(message: string, undo: () => void, ms: number): void {
  const notice: Notice = { id: next++, message, undo, ms, tone: "info" };
  for (const listener of [...listeners]) listener(notice);
}

export function showError(error: unknown): void {
  const message = error instanceof Error ? error.message : String(error);
  const notice: Notice = { id: next++, message, ms: 6000, tone: "error" };
  for (const listener of [...listeners]) listener(notice);
}
