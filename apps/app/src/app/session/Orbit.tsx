// The orbit drawing around the clock, drawn as the popover's dial: sixty minute dashes (the
// minutes of the hour, or the break's minutes), the seconds planet turning once a minute, and
// an inner arc for the focus block.
import { breakLeft, focusLeft, focusProgress, sessionSeconds, type FocusPlan, type TimeEntry } from "@wrenfield/domain";
import { memo, useMemo } from "react";
import { breakDashes, litMinutes } from "../../popover/texts.ts";
import { useTick } from "../hooks.ts";

const DASHES = Array.from({ length: 60 }, (_, i) => {
  const h = i % 5 === 0 ? 2.4 : 1.4;
  return { i, y1: 50 - 46 - h, y2: 50 - 46 + h, major: i % 5 === 0 };
});
const ARC_RADIUS = 40;
const ARC_LENGTH = 2 * Math.PI * ARC_RADIUS;
/** Steps of the focus arc: a 30-minute block moves it every nine seconds. */
const ARC_STEPS = 200;

export interface OrbitProps {
  running: TimeEntry | null;
  held: TimeEntry | null;
  plan: FocusPlan | null;
}

/** Which dashes show and light up, as one text so the drawing changes only when they do. */
function dashState({ running, held }: OrbitProps, now: number): string {
  const entry = running ?? held;
  if (!entry) return "60:0";
  const seconds = sessionSeconds(entry, now);
  if (!running && held?.hold === "break" && held.breakUntil && held.end) {
    const left = breakLeft(held, now)!;
    const { span, lit } = breakDashes(Math.max(1, (held.breakUntil.getTime() - held.end.getTime()) / 1000), left);
    return `${span}:${lit}`;
  }
  return `60:${litMinutes(seconds)}`;
}

export const Orbit = memo(function Orbit(props: OrbitProps) {
  const { running, held, plan } = props;
  const entry = running ?? held;
  const [span, lit] = useTick((now) => dashState(props, now))
    .split(":")
    .map(Number) as [number, number];
  const arc = useTick((now) => (plan && running ? Math.round(focusProgress(plan, focusLeft(plan, running, now)) * ARC_STEPS) : -1));
  const live = entry !== null && (running !== null || sessionSeconds(entry, Date.now()) > 0);
  // The planet turns with the session's seconds: a running entry sets where it starts, once.
  const planet = useMemo(() => {
    if (!entry) return null;
    const seconds = sessionSeconds(entry, Date.now()) % 60;
    return running ? { animationDelay: `${-seconds}s` } : { animation: "none", transform: `rotate(${(seconds / 60) * 360}deg)` };
  }, [entry?.id, running !== null]);

  return (
    <>
      <svg className="orbit" viewBox="0 0 100 100" aria-hidden="true">
        {arc >= 0 && (
          <g className="focus-arc">
            <circle className="focus-track" cx="50" cy="50" r={ARC_RADIUS} />
            <circle
              className="focus-done"
              cx="50"
              cy="50"
              r={ARC_RADIUS}
              strokeDasharray={`${(arc / ARC_STEPS) * ARC_LENGTH} ${ARC_LENGTH}`}
              transform="rotate(-90 50 50)"
            />
          </g>
        )}
        <g className="dashes">
          {DASHES.map(({ i, y1, y2, major }) => (
            <line
              key={i}
              x1="50"
              x2="50"
              y1={y1}
              y2={y2}
              transform={`rotate(${6 * i} 50 50)`}
              className={`dash${major ? " major" : ""}${i < span ? " in-span" : ""}${i < lit ? " lit" : ""}${i === lit - 1 ? " newest" : ""}`}
            />
          ))}
        </g>
      </svg>
      {live && planet && (
        // A drawing of its own, so its turning moves a layer instead of painting the dial anew.
        <svg key={entry!.id + String(running !== null)} className="orbit planet-orbit" viewBox="0 0 100 100" aria-hidden="true" style={planet}>
          <circle className="planet" cx="50" cy="4" r="2.6" />
        </svg>
      )}
    </>
  );
});
