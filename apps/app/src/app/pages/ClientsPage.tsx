import { useState, type FormEvent } from "react";
import { useStore } from "../hooks.ts";

function ClientForm({ initial, onSave, onCancel }: { initial: { name: string; email: string }; onSave(draft: { name: string; email: string }): void; onCancel(): void }) {
  const [draft, setDraft] = useState(initial);
  const [error, setError] = useState("");
  const submit = (event: FormEvent) => {
    event.preventDefault();
    try {
      onSave({ name: draft.name.trim(), email: draft.email.trim() });
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : String(failure));
    }
  };
  return (
    <form className="card form" aria-label="Client" onSubmit={submit}>
      <div className="field">
        <label htmlFor="client-name">Name</label>
        <input id="client-name" required value={draft.name} onChange={(e) => setDraft({ ...draft, name: e.target.value })} />
      </div>
      <div className="field">
        <label htmlFor="client-email">Email</label>
        <input id="client-email" type="email" value={draft.email} onChange={(e) => setDraft({ ...draft, email: e.target.value })} />
      </div>
      {error && (
        <p className="error" role="alert">
          {error}
        </p>
      )}
      <div className="row-actions">
        <button type="submit" className="primary">
          Save
        </button>
        <button type="button" onClick={onCancel}>
          Cancel
        </button>
      </div>
    </form>
  );
}

export function ClientsPage() {
  const store = useStore(["clients"]);
  const [editing, setEditing] = useState<string | "new" | null>(null);
  const [showArchived, setShowArchived] = useState(false);
  const clients = store.clients.list({ includeArchived: showArchived });
  return (
    <div className="page">
      <div className="page-head">
        <h1>Clients</h1>
        <button type="button" className="primary" onClick={() => setEditing("new")}>
          New client
        </button>
      </div>
      {editing === "new" && (
        <ClientForm
          initial={{ name: "", email: "" }}
          onCancel={() => setEditing(null)}
          onSave={(draft) => {
            store.clients.create(draft);
            setEditing(null);
          }}
        />
      )}
      <label className="check">
        <input type="checkbox" checked={showArchived} onChange={(e) => setShowArchived(e.target.checked)} /> Show archived
      </label>
      {clients.length === 0 && <p className="muted">No clients yet.</p>}
      <ul className="list" aria-label="Clients">
        {clients.map((client) =>
          editing === client.id ? (
            <li key={client.id}>
              <ClientForm
                initial={{ name: client.name, email: client.email }}
                onCancel={() => setEditing(null)}
                onSave={(draft) => {
                  store.clients.update(client.id, draft);
                  setEditing(null);
                }}
              />
            </li>
          ) : (
            <li key={client.id} className={client.archived ? "archived" : ""}>
              <span className="list-name">{client.name}</span>
              <span className="muted">{client.email}</span>
              <span className="row-actions">
                <button type="button" onClick={() => setEditing(client.id)}>
                  Edit
                </button>
                <button type="button" onClick={() => store.clients.update(client.id, { archived: !client.archived })}>
                  {client.archived ? "Unarchive" : "Archive"}
                </button>
              </span>
            </li>
          ),
        )}
      </ul>
    </div>
  );
}
