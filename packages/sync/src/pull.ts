import type { CollectionName } from "@wrenfield/domain";
import { BACKGROUND, PULL_ORDER, type SyncContext } from "./context.ts";
import { isNetworkFailure, reportRefusal } from "./failures.ts";
import { filterText } from "./outgoing.ts";

const PAGE = 1000;

/** Brings in every record changed since the last pull. Returns false when it ended early. */
export async function pull(ctx: SyncContext): Promise<boolean> {
  for (const collection of PULL_ORDER) {
    if (!(await pullCollection(ctx, collection))) return false;
  }
  ctx.setStatus({ online: true, lastSyncedAt: Date.now() });
  return true;
}

async function pullCollection(ctx: SyncContext, collection: CollectionName): Promise<boolean> {
  if (!ctx.current()) return false;
  const cursor = ctx.store.sync.getMeta().cursors[collection];
  let records: Array<Record<string, unknown>>;
  try {
    records = await ctx.pb.collection(collection).getFullList({
      ...BACKGROUND,
      batch: PAGE,
      sort: "updated",
      ...(cursor ? { filter: `updated >= ${filterText(cursor)}` } : {}),
    });
  } catch (error) {
    if (isNetworkFailure(error)) ctx.setStatus({ online: false });
    else reportRefusal(`pull of ${collection} refused`, error);
    return false;
  }
  if (!ctx.current()) return false;
  let latest = cursor ?? "";
  const sync = ctx.store.sync;
  ctx.quietly(() =>
    sync.batch(() => {
      for (const record of records) {
        if (typeof record.updated === "string" && record.updated > latest) latest = record.updated;
        if (typeof record.id === "string" && !sync.hasPending(collection, record.id)) sync.applyServerRecord(collection, record);
      }
    }),
  );
  if (latest !== (cursor ?? "")) {
    const meta = sync.getMeta();
    sync.setMeta({ ...meta, cursors: { ...meta.cursors, [collection]: latest } });
  }
  return true;
}

/** Drops local records the server no longer has (deleted on another device), keeping queued creates. */
export async function prune(ctx: SyncContext): Promise<void> {
  for (const collection of PULL_ORDER) {
    let ids: string[];
    try {
      const records = await ctx.pb.collection(collection).getFullList({ ...BACKGROUND, batch: PAGE, fields: "id" });
      ids = records.map((record) => record.id);
    } catch (error) {
      if (!isNetworkFailure(error)) reportRefusal(`listing ${collection} refused`, error);
      return;
    }
    if (!ctx.current()) return;
    ctx.quietly(() => ctx.store.sync.removeMissing(collection, ids));
  }
}
