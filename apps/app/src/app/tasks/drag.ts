// Native drag and drop of task rows. The row being dragged is remembered here, because a drop
// target cannot read the dragged data before the drop.
import { useState, type DragEvent } from "react";

const TASK_TYPE = "application/x-wrenfield-task";
let dragged: string | null = null;

export function dragSourceProps(id: string) {
  return {
    draggable: true,
    onDragStart(event: DragEvent) {
      dragged = id;
      event.dataTransfer.setData(TASK_TYPE, id);
      event.dataTransfer.effectAllowed = "move";
    },
    onDragEnd() {
      dragged = null;
    },
  };
}

/**
 * Props for an element that takes dropped tasks, and whether a task is over it. `onDrop` gets the
 * task's id and whether the pointer was in the lower half of the element.
 */
export function useDropTarget(onDrop: (id: string, lowerHalf: boolean) => void, accepts: (id: string) => boolean = () => true) {
  const [over, setOver] = useState<"upper" | "lower" | null>(null);
  const half = (event: DragEvent) => {
    const box = (event.currentTarget as HTMLElement).getBoundingClientRect();
    return event.clientY > box.top + box.height / 2 ? "lower" : "upper";
  };
  const props = {
    onDragOver(event: DragEvent) {
      if (!dragged || !event.dataTransfer.types.includes(TASK_TYPE) || !accepts(dragged)) return;
      event.preventDefault();
      event.stopPropagation();
      event.dataTransfer.dropEffect = "move";
      const next = half(event);
      if (next !== over) setOver(next);
    },
    onDragLeave(event: DragEvent) {
      if (!(event.currentTarget as HTMLElement).contains(event.relatedTarget as Node | null)) setOver(null);
    },
    onDrop(event: DragEvent) {
      const id = event.dataTransfer.getData(TASK_TYPE) || dragged;
      setOver(null);
      if (!id || !accepts(id)) return;
      event.preventDefault();
      event.stopPropagation();
      onDrop(id, half(event) === "lower");
    },
  };
  return [props, over] as const;
}
