// The focus breakdown: the four parts of the day, and the 24-hour chart on request.
import { averageText, hourCaption, hourSpan, peakHour, type FocusProfile } from "@wrenfield/domain";
import { useState } from "react";
import { FOCUS_BREAKDOWN, FOCUS_BREAKDOWN_HELP, HIDE_HOURS, SHOW_BY_HOUR } from "./texts.ts";

export function FocusBreakdown({ profile }: { profile: FocusProfile }) {
  const [open, setOpen] = useState(false);
  const [picked, setPicked] = useState<number | null>(null);
  const peak = peakHour(profile);
  const tallest = Math.max(1, ...profile.hours);
  return (
    <section className="card insights-card" aria-label={FOCUS_BREAKDOWN}>
      <h2>{FOCUS_BREAKDOWN}</h2>
      <p className="muted card-help">{FOCUS_BREAKDOWN_HELP}</p>
      <div className="parts">
        {profile.parts.map((part) => (
          <div key={part.key} className={`part level-${part.level}`}>
            <span className="part-label">{part.label}</span>
            <span className="part-value">{averageText(part.seconds)}</span>
          </div>
        ))}
      </div>
      <button
        type="button"
        className="link-button toggle"
        aria-expanded={open}
        onClick={() => {
          setOpen(!open);
          setPicked(null);
        }}
      >
        {open ? HIDE_HOURS : SHOW_BY_HOUR}
      </button>
      {open && (
        <div className="hour-chart">
          <div className="hour-bars" role="group" aria-label="Average focus by hour">
            {profile.hours.map((seconds, hour) => (
              <button
                key={hour}
                type="button"
                className={`hour-bar${hour === (picked ?? peak) ? " picked" : ""}`}
                aria-label={`${hourSpan(hour)}: ${averageText(seconds)} on average`}
                aria-pressed={picked === hour}
                onClick={() => setPicked(hour)}
                onMouseEnter={() => setPicked(hour)}
              >
                <span className={seconds > 0 ? "" : "empty"} style={{ height: `${(seconds / tallest) * 100}%` }} />
              </button>
            ))}
          </div>
          <div className="hour-axis" aria-hidden="true">
            {[0, 6, 12, 18].map((hour) => (
              <span key={hour}>{`${String(hour).padStart(2, "0")}:00`}</span>
            ))}
          </div>
          <p className="hour-caption" aria-live="polite">
            {hourCaption(profile, picked)}
          </p>
        </div>
      )}
    </section>
  );
}
