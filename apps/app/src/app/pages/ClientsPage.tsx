import { shortened } from "@wrenfield/domain";
import { useState } from "react";
import { useStore } from "../hooks.ts";
import { ListDetail } from "./ListDetail.tsx";
import { NamedRecordForm } from "./NamedRecordForm.tsx";

interface Draft {
  name: string;
  email: string;
}

function ClientForm({ initial, onSave, onCancel }: { initial: Draft; onSave(draft: Draft): void; onCancel(): void }) {
  return (
    <NamedRecordForm thing="client" label="Client" initial={initial} onCancel={onCancel} onSave={(draft) => onSave({ ...draft, email: draft.email.trim() })}>
      {(draft, change) => (
        <div className="field">
          <label htmlFor="client-email">Email</label>
          <input id="client-email" type="email" value={draft.email} onChange={(e) => change({ email: e.target.value })} />
        </div>
      )}
    </NamedRecordForm>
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
              <span className="list-name" title={shortened(client.name)}>
                {shortened(client.name)}
              </span>
              {client.email && <ListDetail text={client.email} />}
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
