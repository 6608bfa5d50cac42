// /app/insights: the month at a glance, the focus breakdown and the focus-break ratio of the
// chosen range, the focus history, and the time per project and client with its export.
import {
  breakTime,
  DEFAULT_INSIGHTS_RANGE,
  entriesCsv,
  focusBreakRatio,
  focusProfile,
  INSIGHTS_RANGES,
  insightsRange,
  timeShares,
  type InsightsRangeKey,
} from "@wrenfield/domain";
import { useMemo, useState } from "react";
import { useNavigate } from "react-router-dom";
import { swatch } from "../../popover/texts.ts";
import { useEntryDays, useMinute } from "../entry-days.ts";
import { useStore } from "../hooks.ts";
import { FocusBreakdown } from "./FocusBreakdown.tsx";
import { FocusHistory } from "./FocusHistory.tsx";
import { FocusRatio } from "./FocusRatio.tsx";
import { MonthGlance } from "./MonthGlance.tsx";
import { EXPORT_CSV, EXPORT_HELP, INSIGHTS, lastRange, NO_CLIENT, NO_PROJECT, RANGE_LABEL, TIME_BY_CLIENT, TIME_BY_PROJECT } from "./texts.ts";
import { TimeShares, type ShareLook } from "./TimeShares.tsx";
import "../calendar/calendar.css";
import "./insights.css";

export function InsightsPage() {
  const store = useStore(["projects", "clients", "tasks"]);
  const days = useEntryDays();
  const now = useMinute();
  const navigate = useNavigate();
  const zone = days.zone;
  const [rangeKey, setRangeKey] = useState<InsightsRangeKey>(DEFAULT_INSIGHTS_RANGE);
  const today = zone.dayKey(now);
  const [month, setMonth] = useState(() => ({ year: Number(today.slice(0, 4)), monthIndex: Number(today.slice(5, 7)) - 1 }));

  const range = insightsRange(rangeKey, zone, now);
  const rangeHelp = lastRange(INSIGHTS_RANGES.find((choice) => choice.key === rangeKey)!.label);
  const profile = focusProfile(days, range, now);
  const ratio = focusBreakRatio(profile.totalSeconds, breakTime(days, range, now));

  const projects = store.projects.list({ includeArchived: true });
  const clients = store.clients.list({ includeArchived: true });
  const projectById = useMemo(() => new Map(projects.map((project) => [project.id, project])), [projects]);
  const clientById = useMemo(() => new Map(clients.map((client) => [client.id, client])), [clients]);
  const clientOf = (projectId: string) => projectById.get(projectId)?.client ?? "";
  const byProject = timeShares(days, range, now);
  const byClient = timeShares(days, range, now, clientOf);
  const projectLook = (id: string): ShareLook => {
    const project = projectById.get(id);
    return project ? { name: project.name, color: swatch(project.color) } : { name: NO_PROJECT, color: null };
  };
  const clientLook = (id: string): ShareLook => ({ name: clientById.get(id)?.name ?? NO_CLIENT, color: null });

  const exportCsv = () => {
    const csv = entriesCsv(days, range, now, {
      project: (id) => projectById.get(id)?.name,
      client: (id) => clientById.get(clientOf(id))?.name,
      task: (id) => store.tasks.get(id)?.title,
    });
    const first = zone.dayKey(range.from);
    // The byte-order mark lets spreadsheets read the file as UTF-8.
    const url = URL.createObjectURL(new Blob(["\uFEFF", csv], { type: "text/csv;charset=utf-8" }));
    const link = document.createElement("a");
    link.href = url;
    link.download = `wrenfield-entries-${first}-to-${today}.csv`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(url), 10_000);
  };

  return (
    <div className="page insights-page">
      <div className="page-head">
        <h1>{INSIGHTS}</h1>
        <div className="segmented" role="group" aria-label={RANGE_LABEL}>
          {INSIGHTS_RANGES.map((choice) => (
            <button key={choice.key} type="button" aria-pressed={rangeKey === choice.key} onClick={() => setRangeKey(choice.key)}>
              {choice.label}
            </button>
          ))}
        </div>
      </div>
      <MonthGlance days={days} now={now} month={month} onMonth={setMonth} onOpenDay={(day) => navigate(`/app/calendar?view=day&day=${day}`)} />
      <div className="insights-pair">
        <FocusBreakdown key={rangeKey} profile={profile} />
        <FocusRatio ratio={ratio} />
      </div>
      <FocusHistory days={days} now={now} />
      <div className="insights-pair">
        <TimeShares title={TIME_BY_PROJECT} help={rangeHelp} rows={byProject.rows} lookOf={projectLook} />
        <TimeShares title={TIME_BY_CLIENT} help={rangeHelp} rows={byClient.rows} lookOf={clientLook} />
      </div>
      <div className="export">
        <button type="button" onClick={exportCsv} disabled={byProject.totalSeconds === 0}>
          {EXPORT_CSV}
        </button>
        <span className="muted">{EXPORT_HELP}</span>
      </div>
    </div>
  );
}
