// The status line above the clock and the line under it; both move with the clock.
import { breakLeft, focusLeft, sessionTexts, type FocusPlan, type SessionState, type TimeEntry } from "@wrenfield/domain";
import { memo } from "react";
import { useTick } from "../hooks.ts";
import { clockLine } from "./clock-line.ts";

interface Props {
  state: SessionState;
  running: TimeEntry | null;
  held: TimeEntry | null;
  plan: FocusPlan | null;
}

export const StatusLine = memo(function StatusLine({ state, running, held, plan }: Props) {
  const line = useTick((now) => {
    const status = sessionTexts.statusLine(state, plan, focusLeft(plan, running, now), breakLeft(held, now));
    return `${status.tone ?? ""}|${status.text}`;
  });
  const [tone, text] = line.split("|") as [string, string];
  return (
    <p className={`status-line${tone ? ` tone-${tone}` : ""}`}>
      {text || "\u00a0"}
    </p>
  );
});

export const ClockLine = memo(function ClockLine({ state, running, held }: Omit<Props, "plan">) {
  const text = useTick((now) => clockLine(state, running ?? held, breakLeft(held, now), now));
  return <p className="clock-line">{text || "\u00a0"}</p>;
});
