import { formatDurationShort } from "@wrenfield/domain";
import { useEffect, useState } from "react";
import { desktopListen, isDesktop } from "../../desktop/bridge.ts";
import { claudeCodeSetEnabled, claudeCodeSetMergeGap, claudeCodeStatus } from "../../desktop/commands.ts";
import type { ClaudeCodeStatus } from "../../desktop/contract.ts";
import { words } from "../../desktop/platform-words.ts";
import { useStore } from "../hooks.ts";
import { Section } from "./Section.tsx";

const MERGE_GAPS: [number, string][] = [
  [0, "Off: one entry per prompt"],
  [5, "5 minutes"],
  [10, "10 minutes"],
  [15, "15 minutes"],
  [30, "30 minutes"],
];
const STATUS_DELAY_MS = 500;

export function AddOnsSettings() {
  if (!isDesktop) {
    return (
      <Section title="Claude Code" description="Record the time Claude Code works in your project folders.">
        <p>Available in the Wrenfield desktop app.</p>
      </Section>
    );
  }
  return <ClaudeCodePanel />;
}

function weekText(seconds: number): string {
  return seconds > 0 ? `${formatDurationShort(seconds)} this week` : "no time this week";
}

function ClaudeCodePanel() {
  const store = useStore(["projects"]);
  const [status, setStatus] = useState<ClaudeCodeStatus | null>(null);
  const [error, setError] = useState("");

  useEffect(() => {
    let live = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const load = () => claudeCodeStatus().then((next) => live && setStatus(next), () => undefined);
    void load();
    const unlisten = desktopListen("claude-code-activity", () => {
      clearTimeout(timer);
      timer = setTimeout(load, STATUS_DELAY_MS);
    });
    return () => {
      live = false;
      clearTimeout(timer);
      void unlisten.then((stop) => stop());
    };
  }, []);

  const run = async (change: () => Promise<ClaudeCodeStatus>) => {
    setError("");
    try {
      setStatus(await change());
    } catch (failure) {
      setError(typeof failure === "string" ? failure : failure instanceof Error && failure.message ? failure.message : "Couldn't save that change.");
    }
  };

  const withFolders = store.projects.list().filter((project) => !project.archived && project.localPath.trim() !== "");
  const tracked = (projectId: string) => (status?.repos ?? []).filter((repo) => repo.projectId === projectId).reduce((sum, repo) => sum + repo.trackedSec7d, 0);

  return (
    <Section title="Claude Code" description="Record the time Claude Code works in your project folders as time entries.">
      {!status ? (
        <div className="spinner" role="progressbar" aria-label="Loading Claude Code status" />
      ) : (
        <div className="addon" data-testid="claude-code-panel">
          <div className="addon-head">
            <span className={status.enabled ? "badge on" : "badge"}>{status.enabled ? "Installed" : "Not installed"}</span>
            {status.enabled && <span className="muted">Tracking since you installed it</span>}
            <button type="button" className={status.enabled ? "" : "primary"} onClick={() => void run(() => claudeCodeSetEnabled(!status.enabled))}>
              {status.enabled ? "Remove" : "Install"}
            </button>
          </div>
          {error && (
            <p className="error" role="alert">
              {error}
            </p>
          )}
          {!status.projectsDirFound && (
            <p className="note">
              No Claude Code sessions found in {status.projectsDir} yet. They appear there once you use Claude Code on {words.thisComputer}.
            </p>
          )}
          {status.enabled && (
            <div className="field">
              <label htmlFor="merge-gap">Merge prompts closer together than</label>
              <select id="merge-gap" value={status.mergeGapMin} onChange={(e) => void run(() => claudeCodeSetMergeGap(Number(e.target.value)))}>
                {MERGE_GAPS.some(([value]) => value === status.mergeGapMin) ? null : <option value={status.mergeGapMin}>{status.mergeGapMin} minutes</option>}
                {MERGE_GAPS.map(([value, label]) => (
                  <option key={value} value={value}>
                    {label}
                  </option>
                ))}
              </select>
              <p className="help">Merged prompts become one entry whose length is only the time Claude worked, not the time between prompts.</p>
            </div>
          )}
          <h3>Project folders</h3>
          {withFolders.length === 0 ? (
            <p className="muted">No project has a folder yet, so nothing is being tracked.</p>
          ) : (
            <ul className="list" aria-label="Project folders">
              {withFolders.map((project) => (
                <li key={project.id}>
                  <span className="list-name">{project.name}</span>
                  <code className="path">{project.localPath.trim()}</code>
                  <span className="muted">{weekText(tracked(project.id))}</span>
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
    </Section>
  );
}
