// The focus-break ratio of the range.
import { formatDurationShort, type FocusBreakRatio } from "@wrenfield/domain";
import { BREAKS, FOCUS, FOCUS_BREAK_RATIO, FOCUS_BREAK_RATIO_HELP } from "./texts.ts";

export function FocusRatio({ ratio }: { ratio: FocusBreakRatio }) {
  return (
    <section className="card insights-card" aria-label={FOCUS_BREAK_RATIO}>
      <h2>{FOCUS_BREAK_RATIO}</h2>
      <p className="muted card-help">{FOCUS_BREAK_RATIO_HELP}</p>
      <p className="ratio-text">{ratio.text}</p>
      <div className="ratio-bar" aria-hidden="true">
        <span className="ratio-focus" style={{ width: `${ratio.focusShare}%` }} />
        <span className="ratio-breaks" style={{ width: `${ratio.breakShare}%` }} />
      </div>
      <dl className="ratio-figures">
        <div>
          <dt>
            <span className="key ratio-focus" aria-hidden="true" />
            {FOCUS}
          </dt>
          <dd>{formatDurationShort(ratio.focusSeconds)}</dd>
        </div>
        <div>
          <dt>
            <span className="key ratio-breaks" aria-hidden="true" />
            {BREAKS}
          </dt>
          <dd>{formatDurationShort(ratio.breakSeconds)}</dd>
        </div>
      </dl>
    </section>
  );
}
