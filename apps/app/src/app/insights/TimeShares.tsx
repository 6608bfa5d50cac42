// Time per project and per client over the range, largest first, and the range as CSV.
import { formatDurationShort, type ShareRow } from "@wrenfield/domain";
import { NOTHING_IN_RANGE } from "./texts.ts";

export interface ShareLook {
  name: string;
  color: string | null;
}

export function TimeShares({ title, help, rows, lookOf }: { title: string; help: string; rows: ShareRow[]; lookOf(key: string): ShareLook }) {
  return (
    <section className="card insights-card shares" aria-label={title}>
      <h2>{title}</h2>
      <p className="muted card-help">{help}</p>
      {rows.length === 0 ? (
        <p className="muted">{NOTHING_IN_RANGE}</p>
      ) : (
        <ul className="share-list">
          {rows.map((row) => {
            const look = lookOf(row.key);
            return (
              <li key={row.key}>
                <span className="share-name">
                  <span className="dot" style={{ background: look.color ?? "var(--muted)" }} aria-hidden="true" />
                  {look.name}
                </span>
                <span className="share-figures">
                  {formatDurationShort(row.seconds)} · {row.share}%
                </span>
                <span className="share-bar" aria-hidden="true">
                  <span style={{ width: `${Math.max(row.share, 1)}%`, background: look.color ?? "var(--muted)" }} />
                </span>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
