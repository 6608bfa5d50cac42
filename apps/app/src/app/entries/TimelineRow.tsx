// One entry of the timeline. The text column gives way (with an ellipsis, the whole text in
// the tooltip) so the times and the controls always stay in view.
import { entrySeconds, formatDurationClock, type ExpandedTimeEntry, type Task } from "@wrenfield/domain";
import { memo } from "react";
import { CLAUDE_CODE_SOURCE } from "../../desktop/claude-code.ts";
import { useTick } from "../hooks.ts";
import type { EntryActions } from "../shared/entry-actions.ts";
import { timeOfDay as timeOf } from "../shared/format.ts";
import { Icon } from "../shared/icons.tsx";
import { ProjectLabel, targetText } from "../shared/ProjectLabel.tsx";

function LiveDuration({ entry }: { entry: ExpandedTimeEntry }) {
  const text = useTick((now) => formatDurationClock(entrySeconds(entry, now)));
  return <span className="row-duration">{text}</span>;
}

/** Only the running entry's length moves, so only it listens to the clock. */
function Duration({ entry }: { entry: ExpandedTimeEntry }) {
  if (entry.end === null) return <LiveDuration entry={entry} />;
  return <span className="row-duration">{formatDurationClock(entry.durationSec)}</span>;
}

interface Props {
  entry: ExpandedTimeEntry;
  task: Task | null;
  actions: EntryActions;
  onEdit(entry: ExpandedTimeEntry): void;
}

export const TimelineRow = memo(function TimelineRow({ entry, task, actions, onEdit }: Props) {
  const project = entry.expand?.project ?? null;
  const running = entry.end === null;
  const label = targetText(project, task, "No project");
  const tooltip = entry.description ? `${label} · ${entry.description}` : label;
  return (
    <li className={`timeline-row${running ? " running" : ""}`} data-entry={entry.id}>
      <button type="button" className="row-main" title={tooltip} onClick={() => onEdit(entry)} aria-label={`Edit ${tooltip}, ${timeOf(entry.start)}`}>
        <ProjectLabel project={project} task={task} />
        <span className={`row-description${entry.description ? "" : " muted"}`}>{entry.description || "No description"}</span>
      </button>
      <span className="row-marks">
        {entry.source === CLAUDE_CODE_SOURCE && (
          <span className="mark source-icon" role="img" title="Tracked from Claude Code" aria-label="Tracked from Claude Code">
            ✳
          </span>
        )}
        {entry.carriedSec > 0 && (
          <span className="mark carried" role="img" title="Carried on from earlier in the session" aria-label="Carried on from earlier in the session">
            ↻
          </span>
        )}
      </span>
      <span className="row-times">
        {timeOf(entry.start)}–{running ? "now" : timeOf(entry.end!)}
      </span>
      <Duration entry={entry} />
      <span className="timeline-actions">
        <button type="button" className="icon" title="Continue" aria-label="Continue" onClick={() => actions.continueEntry(entry)}>
          <Icon name="play" />
        </button>
        <button type="button" className="icon" title="Duplicate" aria-label="Duplicate" disabled={running} onClick={() => actions.duplicate(entry)}>
          <Icon name="copy" />
        </button>
        <button type="button" className="icon" title="Delete" aria-label="Delete" onClick={() => actions.remove(entry)}>
          <Icon name="trash" />
        </button>
      </span>
    </li>
  );
});
