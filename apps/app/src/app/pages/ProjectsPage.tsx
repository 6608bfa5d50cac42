import { MENU_MAX, shortened, type ExpandedProject } from "@wrenfield/domain";
import { useState } from "react";
import { Link } from "react-router-dom";
import { useStore } from "../hooks.ts";
import { ListDetail } from "./ListDetail.tsx";
import { LocalFolderField } from "./LocalFolderField.tsx";
import { NamedRecordForm } from "./NamedRecordForm.tsx";

const COLORS = ["#e85d12", "#5f8f6b", "#5a7ea8", "#9a5f8f", "#c25a3c", "#3f8d87", "#c3932a", "#7a8a3d"];

interface Draft {
  name: string;
  client: string;
  color: number;
  localPath: string;
}

function ProjectForm({ initial, onSave, onCancel }: { initial: Draft; onSave(draft: Draft): void; onCancel(): void }) {
  const store = useStore(["clients"]);
  return (
    <NamedRecordForm thing="project" label="Project" initial={initial} onCancel={onCancel} onSave={(draft) => onSave({ ...draft, localPath: draft.localPath.trim() })}>
      {(draft, change) => (
        <>
          <div className="field">
            <label htmlFor="project-client">Client</label>
            <select id="project-client" value={draft.client} onChange={(e) => change({ client: e.target.value })}>
              <option value="">No client</option>
              {store.clients.list().map((client) => (
                <option key={client.id} value={client.id}>
                  {shortened(client.name, MENU_MAX)}
                </option>
              ))}
            </select>
          </div>
          <div className="field">
            <span className="label">Colour</span>
            <div className="swatches" role="radiogroup" aria-label="Colour">
              {COLORS.map((color, index) => (
                <button
                  key={color}
                  type="button"
                  role="radio"
                  aria-checked={draft.color === index + 1}
                  aria-label={`Colour ${index + 1}`}
                  className="swatch"
                  style={{ background: color }}
                  onClick={() => change({ color: index + 1 })}
                />
              ))}
            </div>
          </div>
          <LocalFolderField value={draft.localPath} onChange={(localPath) => change({ localPath })} />
        </>
      )}
    </NamedRecordForm>
  );
}

export function ProjectsPage() {
  const store = useStore(["projects", "clients"]);
  const [editing, setEditing] = useState<string | "new" | null>(null);
  const [showArchived, setShowArchived] = useState(false);
  const projects = store.projects.list({ includeArchived: showArchived });
  const draftOf = (project: ExpandedProject): Draft => ({ name: project.name, client: project.client, color: project.color, localPath: project.localPath });
  const empty: Draft = { name: "", client: "", color: 1, localPath: "" };

  return (
    <div className="page">
      <div className="page-head">
        <h1>Projects</h1>
        <button type="button" className="primary" onClick={() => setEditing("new")}>
          New project
        </button>
      </div>
      {editing === "new" && (
        <ProjectForm
          initial={empty}
          onCancel={() => setEditing(null)}
          onSave={(draft) => {
            store.projects.create(draft);
            setEditing(null);
          }}
        />
      )}
      <label className="check">
        <input type="checkbox" checked={showArchived} onChange={(e) => setShowArchived(e.target.checked)} /> Show archived
      </label>
      {projects.length === 0 && <p className="muted">No projects yet.</p>}
      <ul className="list" aria-label="Projects">
        {projects.map((project) =>
          editing === project.id ? (
            <li key={project.id}>
              <ProjectForm
                initial={draftOf(project)}
                onCancel={() => setEditing(null)}
                onSave={(draft) => {
                  store.projects.update(project.id, draft);
                  setEditing(null);
                }}
              />
            </li>
          ) : (
            <li key={project.id} className={project.archived ? "archived" : ""}>
              <span className="dot" style={{ background: COLORS[project.color - 1] ?? "transparent" }} />
              <Link className="list-name" to={`/app/projects/${project.id}`} title={shortened(project.name)}>
                {shortened(project.name)}
              </Link>
              <ListDetail text={project.expand?.client?.name ?? "No client"} />
              {project.localPath && <ListDetail text={project.localPath} className="path" />}
              <span className="row-actions">
                <button type="button" onClick={() => setEditing(project.id)}>
                  Edit
                </button>
                <button type="button" onClick={() => store.projects.update(project.id, { archived: !project.archived })}>
                  {project.archived ? "Unarchive" : "Archive"}
                </button>
              </span>
            </li>
          ),
        )}
      </ul>
    </div>
  );
}
