// The large clock: one box per character in tabular figures; a changed digit rolls in while the
// session runs, and a leading "00" is dimmed.
import { formatHms, sessionSeconds, type TimeEntry } from "@wrenfield/domain";
import { memo } from "react";
import { useTick } from "../hooks.ts";

export const SessionClock = memo(function SessionClock({ entry, live }: { entry: TimeEntry | null; live: boolean }) {
  const text = useTick((now) => formatHms(entry ? sessionSeconds(entry, now) : 0));
  const idle = entry === null;
  const dim = text.startsWith("00");
  return (
    <div className={`session-clock${idle ? " idle" : ""}`} role="timer" aria-label={text} aria-live="off">
      {Array.from(text, (char, i) => (
        // The key changes with the character, so only a changed box is replaced (and rolls in).
        <span key={`${i}${char}`} className={`box${char === ":" ? " colon" : ""}${live ? " roll" : ""}${dim && i < 2 ? " dim" : ""}`} aria-hidden="true">
          {char}
        </span>
      ))}
    </div>
  );
});
