// The published PocketBase client as the tests use it, with an EventSource for Node.
import { EventSource } from "eventsource";
import PocketBase, { ClientResponseError } from "pocketbase";

(globalThis as { EventSource?: unknown }).EventSource ??= EventSource;

export function client(url: string): PocketBase {
  const pb = new PocketBase(url);
  pb.autoCancellation(false);
  return pb;
}

let counter = 0;

/** Signs up a fresh user and returns a client signed in as that user. */
export async function signedInUser(url: string, password = "correct horse"): Promise<{ pb: PocketBase; email: string; id: string }> {
  const pb = client(url);
  const email = `user${++counter}-${Date.now()}@example.test`;
  await pb.collection("users").create({ email, password, passwordConfirm: password });
  const auth = await pb.collection("users").authWithPassword(email, password);
  return { pb, email, id: auth.record.id };
}

/** Resolves once `check` holds, polling every 20 ms; rejects after `timeoutMs`. */
export async function eventually(check: () => boolean, timeoutMs = 10_000): Promise<void> {
  const until = Date.now() + timeoutMs;
  while (!check()) {
    if (Date.now() > until) throw new Error("condition not met in time");
    await new Promise((r) => setTimeout(r, 20));
  }
}

/** The server's refusal of a request that must fail; throws when it succeeds or fails otherwise. */
export async function failure(promise: Promise<unknown>): Promise<ClientResponseError> {
  try {
    await promise;
  } catch (error) {
    if (error instanceof ClientResponseError) return error;
    throw error;
  }
  throw new Error("the request succeeded");
}
