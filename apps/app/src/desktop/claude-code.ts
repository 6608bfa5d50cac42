// Claude Code in the window: folders follow the projects, delivered activity becomes entries.
import type { LocalStore } from "@wrenfield/domain";
import { desktopListen } from "./bridge.ts";
import { claudeCodeAck, claudeCodePending, claudeCodeSetProjectFolders } from "./commands.ts";
import type { Activity, ActivityBlock, ProjectFolder } from "./contract.ts";

export const CLAUDE_CODE_SOURCE = "claude_code";

export function projectFolders(store: LocalStore): ProjectFolder[] {
  return store.projects
    .list()
    .filter((project) => !project.archived && project.localPath.trim() !== "")
    .map((project) => ({ projectId: project.id, path: project.localPath.trim() }));
}

/** Sends the folder list whenever it differs from the one sent last. */
export function syncProjectFolders(store: LocalStore): () => void {
  let lastSent = "";
  const send = () => {
    const folders = projectFolders(store);
    const text = JSON.stringify(folders);
    if (text === lastSent) return;
    lastSent = text;
    claudeCodeSetProjectFolders(folders).catch(() => undefined);
  };
  send();
  return store.subscribe(({ collection }) => {
    if (collection === "projects" || collection === "all") send();
  });
}

export function applyBlock(store: LocalStore, block: ActivityBlock): void {
  const entries = store.timeEntries;
  const existing = entries.get(block.id);
  if (block.op === "remove") {
    if (existing && existing.source === CLAUDE_CODE_SOURCE && !existing.invoiced) entries.remove(block.id);
    return;
  }
  const duration = Date.parse(block.end) - Date.parse(block.start);
  if (existing) {
    if (existing.invoiced) return;
    const changes: { end: Date; description?: string } = { end: new Date(existing.start.getTime() + duration) };
    if (existing.description === block.previousDescription) changes.description = block.description;
    entries.update(block.id, changes);
    return;
  }
  // Written before and gone now: the user deleted it, so it stays deleted.
  if (block.previousDescription !== null) return;
  if (!store.projects.get(block.projectId)) throw new Error(`project ${block.projectId} is gone`);
  const start = new Date(block.start);
  entries.create({
    id: block.id,
    project: block.projectId,
    start,
    end: new Date(start.getTime() + duration),
    description: block.description,
    source: CLAUDE_CODE_SOURCE,
    clientRef: `cc:${block.id}`,
  });
}

/** Applies deliveries strictly one after another and acknowledges what was applied. */
export function createDelivery(store: LocalStore): (blocks: ActivityBlock[]) => Promise<void> {
  let chain: Promise<void> = Promise.resolve();
  const deliver = async (blocks: ActivityBlock[]) => {
    await store.ready;
    const applied: string[] = [];
    for (const block of blocks) {
      try {
        applyBlock(store, block);
        applied.push(block.id);
      } catch (error) {
        console.error("[claude-code] couldn't apply a block", block.id, error);
      }
    }
    if (applied.length > 0) await claudeCodeAck(applied).catch(() => undefined);
  };
  return (blocks) => (chain = chain.then(() => deliver(blocks)));
}

export async function startClaudeCode(store: LocalStore): Promise<void> {
  await store.ready;
  syncProjectFolders(store);
  const deliver = createDelivery(store);
  await desktopListen<Activity>("claude-code-activity", (activity) => void deliver(activity?.blocks ?? []));
  const pending = await claudeCodePending().catch(() => null);
  if (pending) await deliver(pending.blocks ?? []);
}
