// The focus menu while a session runs or is paused: what it is about, and the way to its
// details and (while running) to another task or project.
import { sessionTexts, type SessionState, type TimeEntry } from "@wrenfield/domain";
import { useCallback, useEffect, useId, useRef, useState, type KeyboardEvent } from "react";
import { useStore } from "../hooks.ts";
import { ProjectLabel } from "../shared/ProjectLabel.tsx";
import { useDismiss } from "../shared/use-dismiss.ts";

interface Props {
  state: SessionState;
  entry: TimeEntry;
  detailsOpen: boolean;
  onToggleDetails(): void;
  onOpenPicker(): void;
}

export function FocusMenu({ state, entry, detailsOpen, onToggleDetails, onOpenPicker }: Props) {
  const store = useStore(["projects", "tasks"]);
  const [open, setOpen] = useState(false);
  const menu = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const id = useId();
  const close = useCallback(() => setOpen(false), []);
  useDismiss(open, menu, close, button);
  useEffect(() => {
    if (open) menu.current?.querySelector<HTMLElement>("[role=menuitem]")?.focus();
  }, [open]);

  const project = entry.project ? store.projects.get(entry.project) : null;
  const task = entry.task ? store.tasks.get(entry.task) : null;
  const choose = (run: () => void) => {
    setOpen(false);
    button.current?.focus();
    run();
  };
  const onMenuKey = (event: KeyboardEvent) => {
    const items = [...(menu.current?.querySelectorAll<HTMLElement>("[role=menuitem]") ?? [])];
    const at = items.indexOf(document.activeElement as HTMLElement);
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      const step = event.key === "ArrowDown" ? 1 : -1;
      items[(at + step + items.length) % items.length]?.focus();
    } else if (event.key === "Escape") {
      event.preventDefault();
      choose(() => undefined);
    }
  };

  return (
    <div className="focus-menu">
      <button
        ref={button}
        type="button"
        className="headline"
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={open ? id : undefined}
        onClick={() => setOpen(!open)}
      >
        <ProjectLabel project={project} task={task} empty="Misc. session" />
        <span className="chevron" aria-hidden="true">
          ▾
        </span>
      </button>
      {open && (
        <div ref={menu} id={id} className="menu" role="menu" aria-label="Session" onKeyDown={onMenuKey}>
          <button type="button" role="menuitem" onClick={() => choose(onToggleDetails)}>
            {detailsOpen ? sessionTexts.DETAILS_HIDE : sessionTexts.DETAILS_SHOW}
          </button>
          {state === "running" ? (
            <button type="button" role="menuitem" onClick={() => choose(onOpenPicker)}>
              Switch to another task or project…
            </button>
          ) : (
            <p className="menu-note">{sessionTexts.PAUSED_PICKER_HINT}</p>
          )}
        </div>
      )}
    </div>
  );
}
