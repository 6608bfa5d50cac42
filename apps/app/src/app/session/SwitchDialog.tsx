// Moving a running session to another task or project: restart, record both, or start new.
import { sessionSeconds, sessionTexts, type SwitchMode, type Target, type TimeEntry } from "@wrenfield/domain";
import { useServices } from "../hooks.ts";
import { Dialog } from "../shared/Dialog.tsx";

export function SwitchDialog({ running, target, onClose }: { running: TimeEntry; target: Target; onClose(): void }) {
  const { session, store } = useServices();
  const projectName = store.projects.get(target.project)?.name ?? "";
  const taskTitle = target.task ? (store.tasks.get(target.task)?.title ?? "") : "";
  // The seconds so far are read once: the dialog asks about the session as it was when asked.
  const description = sessionTexts.switchDescription(sessionTexts.targetLabel(projectName, taskTitle), sessionSeconds(running, Date.now()));
  const choose = (mode: SwitchMode) => {
    session.switchTo(target, mode);
    onClose();
  };
  return (
    <Dialog title={sessionTexts.SWITCH_TITLE} description={description} onClose={onClose} className="switch-dialog">
      <div className="choices">
        {sessionTexts.SWITCH_CHOICES.map((choice) => (
          <button key={choice.mode} type="button" className="choice" onClick={() => choose(choice.mode)}>
            <span className="choice-title">{choice.title}</span>
            <span className="choice-hint">{choice.hint}</span>
          </button>
        ))}
      </div>
      <div className="dialog-actions">
        <span className="spacer" />
        <button type="button" onClick={onClose}>
          Cancel
        </button>
      </div>
    </Dialog>
  );
}
