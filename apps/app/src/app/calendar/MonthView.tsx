// The month view: six Monday-first weeks; a click opens the day, a double click starts a new
// entry on it from 09:00 to 10:00.
import { formatDurationShort, type MonthCell } from "@wrenfield/domain";
import { useEffect, useRef } from "react";
import { dayTotalLabel, WEEKDAY_SHORT } from "./texts.ts";

/** Long enough to tell a double click from two clicks. */
const DOUBLE_CLICK_MS = 260;

interface Props {
  weeks: MonthCell[][];
  colorOf(projectId: string): string | null;
  onOpenDay(day: string): void;
  onNewEntry(day: string): void;
}

export function MonthView({ weeks, colorOf, onOpenDay, onNewEntry }: Props) {
  const pending = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => clearTimeout(pending.current ?? undefined), []);

  const click = (day: string, detail: number) => {
    clearTimeout(pending.current ?? undefined);
    // From the keyboard there is no second click to wait for.
    if (detail === 0) onOpenDay(day);
    else if (detail === 1) pending.current = setTimeout(() => onOpenDay(day), DOUBLE_CLICK_MS);
  };

  return (
    <div className="month-view" role="grid" aria-label="Month">
      <div className="month-head" role="row">
        {WEEKDAY_SHORT.map((name) => (
          <div key={name} role="columnheader">
            {name}
          </div>
        ))}
      </div>
      {weeks.map((week) => (
        <div key={week[0]!.day} className="month-week" role="row">
          {week.map((cell) => (
            <div key={cell.day} role="gridcell" className={`month-cell${cell.inMonth ? "" : " outside"}${cell.today ? " today" : ""}`}>
              <button
                type="button"
                className="month-cell-button"
                aria-label={`${dayTotalLabel(cell.day, cell.seconds)}${cell.count > 0 ? `, ${cell.count} ${cell.count === 1 ? "entry" : "entries"}` : ""}`}
                onClick={(event) => click(cell.day, event.detail)}
                onDoubleClick={() => {
                  clearTimeout(pending.current ?? undefined);
                  onNewEntry(cell.day);
                }}
                onKeyDown={(event) => {
                  if (event.key === "Enter" && event.shiftKey) {
                    event.preventDefault();
                    onNewEntry(cell.day);
                  }
                }}
              >
                <span className="month-cell-top">
                  <span className="month-day-number">{cell.dayOfMonth}</span>
                  {cell.count > 0 && <span className="month-total">{formatDurationShort(cell.seconds)}</span>}
                </span>
                {cell.lines.map((line) => (
                  <span key={line.entry.id} className="month-line" title={line.text} style={{ ["--block-color" as string]: colorOf(line.entry.project) ?? "var(--muted)" }}>
                    <span className="month-line-label">{line.label}</span>
                    <span className="month-line-time">{line.text.slice(line.label.length)}</span>
                  </span>
                ))}
                {cell.more && <span className="month-more">{cell.more}</span>}
              </button>
            </div>
          ))}
        </div>
      ))}
    </div>
  );
}
