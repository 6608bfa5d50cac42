import { localDay, type ListKey } from "@wrenfield/domain";
import type { ReactNode } from "react";
import { useServices } from "../hooks.ts";
import { attempt } from "./actions.ts";
import { useDropTarget } from "./drag.ts";
import { moveTask } from "./moves.ts";

/** A sidebar item that takes a dragged task into its list (Today schedules it for today, Logbook completes it). */
export function TaskDropItem({ list, children }: { list: ListKey; children: ReactNode }) {
  const { store } = useServices();
  const [dropProps, over] = useDropTarget((id) => {
    const task = store.tasks.get(id);
    if (task) attempt(() => moveTask(store, task, { kind: "list", list }, localDay(Date.now())));
  });
  return (
    <li className={over ? "drop-into" : undefined} {...dropProps}>
      {children}
    </li>
  );
}
