import { localDay, type ListKey } from "@wrenfield/domain";
import type { ReactNode } from "react";
import { useServices } from "../hooks.ts";
import { attempt } from "./actions.ts";
import { useDropTarget } from "./drag.ts";
import { moveTask, type MoveTarget } from "./moves.ts";

/**
 * A sidebar item that takes a dragged task: into its list (Today schedules it for today, Logbook
 * completes it) or into its project.
 */
export function TaskDropItem({ target, children }: { target: MoveTarget; children: ReactNode }) {
  const { store } = useServices();
  const [dropProps, over] = useDropTarget((id) => {
    const task = store.tasks.get(id);
    if (task) attempt(() => moveTask(store, task, target, localDay(Date.now())));
  });
  return (
    <li className={over ? "drop-into" : undefined} {...dropProps}>
      {children}
    </li>
  );
}

export const listTarget = (list: ListKey): MoveTarget => ({ kind: "list", list });
