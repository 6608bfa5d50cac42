// Stand-ins until the shared entry editor, undo toast and project colours land.
import type { TimeEntry } from "@wrenfield/domain";

const COLORS = ["#e85d12", "#5f8f6b", "#5a7ea8", "#9a5f8f", "#c25a3c", "#3f8d87", "#c3932a", "#7a8a3d"];
export const projectColor = (color: number) => COLORS[(color - 1) % 8] ?? COLORS[0]!;

export function useEntryEditor() {
  return {
    open(_entry: TimeEntry) {},
    create(_span: { start: number; end: number }) {},
    notify(_text: string, _undo: () => void) {},
  };
}
