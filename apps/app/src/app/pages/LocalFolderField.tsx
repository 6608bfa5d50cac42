import { isDesktop, pickFolder } from "../../desktop/bridge.ts";
import { words } from "../../desktop/platform-words.ts";

export function LocalFolderField({ value, onChange }: { value: string; onChange(value: string): void }) {
  if (!isDesktop) {
    return (
      <div className="field">
        <label htmlFor="local-folder">Local folder</label>
        <input id="local-folder" disabled placeholder="Not set" value={value} readOnly />
        <p className="help">Set on the desktop app. Claude Code time spent in this folder is recorded on this project automatically.</p>
      </div>
    );
  }
  const choose = async () => {
    // A failed picker counts as a cancel: the field keeps its value.
    const folder = await pickFolder().catch(() => null);
    if (folder) onChange(folder);
  };
  return (
    <div className="field">
      <label htmlFor="local-folder">Local folder</label>
      <div className="inline">
        <input id="local-folder" placeholder={`No folder on ${words.thisComputer}`} value={value} spellCheck={false} onChange={(e) => onChange(e.target.value)} />
        <button type="button" onClick={() => void choose()}>
          Choose…
        </button>
        {value !== "" && (
          <button type="button" onClick={() => onChange("")}>
            Clear
          </button>
        )}
      </div>
      <p className="help">
        Claude Code time spent in this folder (or a repository inside it) is recorded on this project automatically. Nothing is tracked for folders no project has.
      </p>
    </div>
  );
}
