import { fail } from "./errors.ts";
import { newId } from "./ids.ts";
import { checkName } from "./names.ts";
import { readClient, type Client } from "./records.ts";
import type { StoreCore } from "./store-core.ts";

export const CLIENT_NOT_FOUND = "Client not found.";

export type ClientInput = Partial<Omit<Client, "id" | "created" | "updated" | "owner">>;

const byName = <T extends { name: string }>(a: T, b: T) => a.name.localeCompare(b.name);

export class Clients {
  constructor(private readonly core: StoreCore) {}

  /** Non-archived clients unless archived ones are asked for, by name. */
  list(options: { includeArchived?: boolean } = {}): Client[] {
    return this.core.clients
      .all()
      .filter((client) => options.includeArchived || !client.archived)
      .sort(byName);
  }

  get(id: string): Client | null {
    return this.core.clients.get(id) ?? null;
  }

  create(input: ClientInput): Client {
    const now = this.core.now();
    const client = readClient({
      defaultRate: 0,
      ...input,
      name: checkName(input.name, "client"),
      currency: input.currency || this.core.profile.currency,
      id: newId(),
      created: now,
      updated: now,
      owner: "",
    });
    return this.core.change(() => this.core.create("clients", client));
  }

  update(id: string, changes: ClientInput): Client {
    const old = this.core.clients.get(id) ?? fail(CLIENT_NOT_FOUND);
    if (changes.name !== undefined) changes = { ...changes, name: checkName(changes.name, "client") };
    const next = readClient({ ...old, ...changes, id, created: old.created, owner: old.owner, updated: this.core.now() });
    return this.core.change(() => this.core.update("clients", old, next));
  }

  /** Deletes the client and the tasks that belong to it directly. */
  remove(id: string): void {
    if (!this.core.clients.has(id)) fail(CLIENT_NOT_FOUND);
    this.core.change(() => {
      this.core.remove("clients", id);
      for (const task of this.core.tasks.all()) if (task.client === id) this.core.remove("tasks", task.id);
    });
  }
}
