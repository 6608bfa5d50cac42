// A small month of days coloured by heat, for the year view and Insights. The colour is never the
// only cue: every day carries its total as a tooltip and for screen readers.
import type { HeatDay } from "@wrenfield/domain";
import { dayTotalLabel, WEEKDAY_INITIALS } from "./texts.ts";

interface Props {
  weeks: (HeatDay | null)[][];
  label: string;
  onPick?(day: HeatDay): void;
  /** Days after today can't be picked. */
  disableFuture?: boolean;
  large?: boolean;
}

export function HeatMonth({ weeks, label, onPick, disableFuture = false, large = false }: Props) {
  return (
    <div className={`heat-month${large ? " large" : ""}`} role="grid" aria-label={label}>
      <div className="heat-row heat-head" role="row" aria-hidden="true">
        {WEEKDAY_INITIALS.map((initial, i) => (
          <span key={i}>{initial}</span>
        ))}
      </div>
      {weeks.map((week, w) => (
        <div key={w} className="heat-row" role="row">
          {week.map((day, d) => (day ? <HeatCell key={day.day} day={day} onPick={onPick} disabled={disableFuture && day.future} showNumber={large} /> : <span key={d} className="heat-blank" role="gridcell" />))}
        </div>
      ))}
    </div>
  );
}

export function HeatCell({ day, onPick, disabled = false, showNumber = false }: { day: HeatDay; onPick?(day: HeatDay): void; disabled?: boolean; showNumber?: boolean }) {
  const label = dayTotalLabel(day.day, day.seconds);
  const className = `heat-cell level-${day.level}${day.today ? " today" : ""}${day.future ? " future" : ""}`;
  return (
    <span role="gridcell">
      <button type="button" className={className} title={label} aria-label={label} disabled={disabled || !onPick} onClick={() => onPick?.(day)}>
        {showNumber ? Number(day.day.slice(8)) : ""}
      </button>
    </span>
  );
}
