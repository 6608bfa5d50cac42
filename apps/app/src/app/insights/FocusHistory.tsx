// The focus history: the last twelve months as week columns, scrolled to the latest.
import { focusHistory, type EntryDays, type HeatDay } from "@wrenfield/domain";
import { useLayoutEffect, useRef, useState } from "react";
import { HeatCell } from "../calendar/HeatMonth.tsx";
import { dayTotalLabel, WEEKDAY_SHORT } from "../calendar/texts.ts";
import { FOCUS_HISTORY, LESS_TO_MORE, PICK_A_DAY } from "./texts.ts";

export function FocusHistory({ days, now }: { days: EntryDays; now: number }) {
  const history = focusHistory(days, now);
  const [picked, setPicked] = useState<HeatDay | null>(null);
  const scroller = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (scroller.current) scroller.current.scrollLeft = scroller.current.scrollWidth;
  }, []);
  return (
    <section className="card insights-card" aria-label={FOCUS_HISTORY}>
      <h2>{FOCUS_HISTORY}</h2>
      <p className="muted card-help">{history.heading}</p>
      <div className="history-frame">
        <div className="history-days" aria-hidden="true">
          {WEEKDAY_SHORT.map((name, i) => (
            <span key={name}>{i % 2 === 0 ? name : ""}</span>
          ))}
        </div>
        <div className="history-scroll" ref={scroller}>
          <div className="history" role="grid" aria-label={FOCUS_HISTORY}>
            {history.weeks.map((week, w) => (
              <div key={w} className="history-week" role="row">
                {week.map((day, d) => (day ? <HeatCell key={day.day} day={day} onPick={setPicked} /> : <span key={d} className="heat-blank" role="gridcell" />))}
              </div>
            ))}
          </div>
        </div>
      </div>
      <div className="history-foot">
        <p className="history-picked" aria-live="polite">
          {picked ? dayTotalLabel(picked.day, picked.seconds) : PICK_A_DAY}
        </p>
        <div className="legend">
          <span>{LESS_TO_MORE}</span>
          {[0, 1, 2, 3, 4].map((level) => (
            <span key={level} className={`heat-cell level-${level}`} aria-hidden="true" />
          ))}
        </div>
      </div>
    </section>
  );
}
