// The year view: the year's heading, then one small month per month with its total.
import { formatDurationShort, type YearView as YearData } from "@wrenfield/domain";
import { HeatMonth } from "./HeatMonth.tsx";
import { monthNameOf } from "./texts.ts";

export function YearView({ year, onOpenDay, onOpenMonth }: { year: YearData; onOpenDay(day: string): void; onOpenMonth(day: string): void }) {
  return (
    <div className="year-view">
      <p className="year-heading">{year.heading}</p>
      <div className="year-months">
        {year.months.map((month) => {
          const first = `${year.year}-${String(month.monthIndex + 1).padStart(2, "0")}-01`;
          return (
            <section key={month.monthIndex} className="year-month" aria-label={monthNameOf(first)}>
              <header>
                <button type="button" className="link-button" onClick={() => onOpenMonth(first)}>
                  {monthNameOf(first)}
                </button>
                <span className="muted">{month.seconds > 0 ? formatDurationShort(month.seconds) : ""}</span>
              </header>
              <HeatMonth weeks={month.weeks} label={monthNameOf(first)} onPick={(day) => onOpenDay(day.day)} />
            </section>
          );
        })}
      </div>
    </div>
  );
}
