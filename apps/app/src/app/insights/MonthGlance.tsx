// The month at a glance: its days by heat, today outlined, days ahead disabled.
import { monthGlance, type EntryDays } from "@wrenfield/domain";
import { HeatMonth } from "../calendar/HeatMonth.tsx";
import { monthTitle } from "../calendar/texts.ts";
import { MONTH_AT_A_GLANCE, NEXT_MONTH, PREVIOUS_MONTH } from "./texts.ts";

interface Props {
  days: EntryDays;
  now: number;
  month: { year: number; monthIndex: number };
  onMonth(month: { year: number; monthIndex: number }): void;
  onOpenDay(day: string): void;
}

export function MonthGlance({ days, now, month, onMonth, onOpenDay }: Props) {
  const glance = monthGlance(days, month.year, month.monthIndex, now);
  const first = `${month.year}-${String(month.monthIndex + 1).padStart(2, "0")}-01`;
  const step = (by: number) => {
    const total = month.year * 12 + month.monthIndex + by;
    onMonth({ year: Math.floor(total / 12), monthIndex: total % 12 });
  };
  return (
    <section className="card insights-card glance" aria-label={MONTH_AT_A_GLANCE}>
      <div className="glance-head">
        <div>
          <h2>{monthTitle(first)}</h2>
          <p className="glance-heading">{glance.heading}</p>
        </div>
        <div className="calendar-nav">
          <button type="button" aria-label={PREVIOUS_MONTH} title={PREVIOUS_MONTH} onClick={() => step(-1)}>
            ‹
          </button>
          <button type="button" aria-label={NEXT_MONTH} title={NEXT_MONTH} disabled={!glance.hasNext} onClick={() => step(1)}>
            ›
          </button>
        </div>
      </div>
      <HeatMonth weeks={glance.weeks} label={monthTitle(first)} onPick={(day) => onOpenDay(day.day)} disableFuture large />
    </section>
  );
}
