// The large clock, drawn as the popover draws its own: one box per character in tabular
// figures, a changed digit rolling in while the session runs, a leading "00" dimmed. It follows
// the page's tick outside React, so a second costs only the boxes that change.
import { formatHms, sessionSeconds, type TimeEntry } from "@wrenfield/domain";
import { memo, useLayoutEffect, useRef } from "react";
import { Clock } from "../../popover/clock.ts";
import { currentTick, subscribeTick } from "../hooks.ts";

export const SessionClock = memo(function SessionClock({ entry, live }: { entry: TimeEntry | null; live: boolean }) {
  const element = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const clock = new Clock(element.current!);
    const draw = (rolling: boolean) => clock.draw(formatHms(entry ? sessionSeconds(entry, currentTick()) : 0), rolling);
    draw(false);
    return live ? subscribeTick(() => draw(true)) : undefined;
  }, [entry, live]);
  return <div ref={element} className={`session-clock${entry ? "" : " idle"}`} role="timer" />;
});
