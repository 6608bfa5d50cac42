import type { Profile } from "@wrenfield/domain";
import { BACKGROUND, type SyncContext } from "./context.ts";
import { isNetworkFailure, reportRefusal } from "./failures.ts";
import { outgoingFields } from "./outgoing.ts";

const PROFILE_FIELDS = [
  "name",
  "timezone",
  "currency",
  "defaultRate",
  "businessName",
  "businessAddress",
  "taxId",
  "workspaceMode",
  "layoutMode",
  "onboardedAt",
] as const satisfies ReadonlyArray<keyof Profile>;

/**
 * Settles whose profile wins on the first sync with an account: the local one when the user set
 * the application up before signing in and the account was never set up, otherwise the server's.
 */
export async function reconcileProfile(ctx: SyncContext): Promise<void> {
  const users = ctx.pb.collection("users");
  try {
    let server: Record<string, unknown> = await users.getOne(ctx.userId, BACKGROUND);
    if (!ctx.current()) return;
    const local = ctx.store.profile.get();
    if (!server.onboardedAt && local.onboardedAt) {
      const body: Record<string, unknown> = {};
      for (const field of PROFILE_FIELDS) body[field] = local[field];
      if (local.name === "" && typeof server.name === "string" && server.name !== "") delete body.name;
      server = await users.update(ctx.userId, outgoingFields(body), BACKGROUND);
      if (!ctx.current()) return;
    }
    const sync = ctx.store.sync;
    ctx.quietly(() => sync.applyServerProfile(server));
    sync.discardCollection("users");
    sync.setMeta({ ...sync.getMeta(), profileSynced: true });
  } catch (error) {
    if (!ctx.current()) return;
    if (isNetworkFailure(error)) ctx.setStatus({ online: false });
    else reportRefusal("profile refused", error);
  }
}
