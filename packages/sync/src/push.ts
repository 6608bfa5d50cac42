import type { OutboxOp } from "@wrenfield/domain";
import { BACKGROUND, PUSH_ORDER, type SyncContext } from "./context.ts";
import { isNetworkFailure, messageOf, refusesField, reportRefusal, statusOf } from "./failures.ts";
import { outgoingFields } from "./outgoing.ts";

const opKey = (op: Pick<OutboxOp, "collection" | "id">) => `${op.collection}/${op.id}`;

const rank = new Map(PUSH_ORDER.map((name, index) => [name, index]));

function pushOrder(ops: OutboxOp[]): OutboxOp[] {
  return [...ops].sort((a, b) => rank.get(a.collection)! - rank.get(b.collection)! || a.seq - b.seq);
}

const isRunningEntryCreate = (op: OutboxOp) =>
  op.collection === "time_entries" && op.action === "create" && (op.data.end === null || op.data.end === undefined || op.data.end === "");

export interface PushResult {
  /** False when it ended early: a network failure, or the account changed. */
  finished: boolean;
  /** The server refused at least one operation. */
  refusals: boolean;
}

/** Sends the outbox. `refused` holds the creates the server refused; they are skipped unless `retryRefused`. */
export async function push(ctx: SyncContext, refused: Set<string>, retryRefused: boolean): Promise<PushResult> {
  let refusals = false;
  for (const listed of pushOrder(ctx.store.sync.outbox())) {
    if (!ctx.current()) return { finished: false, refusals };
    // Sent as it stands now: it may have been merged or dropped since the list was taken.
    const op = ctx.store.sync.queued(listed);
    if (!op) continue;
    if (op.action === "create" && refused.has(opKey(op)) && !retryRefused) continue;
    try {
      await send(ctx, op);
    } catch (error) {
      if (!ctx.current()) return { finished: false, refusals };
      if (isNetworkFailure(error)) {
        ctx.setStatus({ online: false });
        return { finished: false, refusals };
      }
      refusals = true;
      reportRefusal(`${op.action} of ${opKey(op)} refused`, error);
      ctx.setStatus({ error: messageOf(error) });
      if (op.action === "create") refused.add(opKey(op));
      else ctx.store.sync.discard(op);
      continue;
    }
    if (!ctx.current()) return { finished: false, refusals };
    refused.delete(opKey(op));
    ctx.store.sync.acknowledge(op);
    ctx.setStatus({ online: true });
  }
  return { finished: true, refusals };
}

async function send(ctx: SyncContext, op: OutboxOp): Promise<void> {
  const { pb, userId } = ctx;
  if (op.collection === "users") {
    await pb.collection("users").update(userId, outgoingFields(op.data), BACKGROUND);
    return;
  }
  const records = pb.collection(op.collection);
  const goneCountsAsDone = async (request: Promise<unknown>) => {
    try {
      await request;
    } catch (error) {
      if (statusOf(error) !== 404) throw error;
    }
  };
  if (op.action === "delete") return goneCountsAsDone(records.delete(op.id, BACKGROUND));
  if (op.action === "update") return goneCountsAsDone(records.update(op.id, outgoingFields(op.data), BACKGROUND));
  try {
    if (isRunningEntryCreate(op)) await startTimer(ctx, op);
    else await records.create({ ...outgoingFields(op.data), id: op.id, owner: userId }, BACKGROUND);
  } catch (error) {
    // The record is there already (an earlier answer was lost on the way): bring it up to date.
    if (!refusesField(error, "id")) throw error;
    await records.update(op.id, outgoingFields(op.data), BACKGROUND);
  }
}

/** A running entry starts through the timer route, so the server stops whatever else runs. */
async function startTimer(ctx: SyncContext, op: OutboxOp): Promise<void> {
  const data = op.data;
  const source = typeof data.source === "string" && data.source !== "" ? data.source : ctx.store.source;
  const answer = await ctx.pb.send<{ stopped?: unknown }>("/api/nimbic/timer/start", {
    ...BACKGROUND,
    method: "POST",
    body: {
      id: op.id,
      project: data.project ?? "",
      task: data.task ?? "",
      description: data.description ?? "",
      billable: data.billable,
      rate: data.rate,
      source,
      start: data.start instanceof Date ? data.start.toISOString() : data.start,
      carriedSec: data.carriedSec ?? 0,
    },
  });
  if (!ctx.current() || !Array.isArray(answer?.stopped)) return;
  const stopped = answer.stopped.filter((entry): entry is Record<string, unknown> => typeof entry === "object" && entry !== null);
  ctx.quietly(() => ctx.store.sync.batch(() => stopped.forEach((entry) => ctx.store.sync.applyServerRecord("time_entries", entry))));
}
