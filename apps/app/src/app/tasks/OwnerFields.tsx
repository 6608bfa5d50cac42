import { shortened, type ExpandedProject, type LocalStore } from "@wrenfield/domain";

/** Characters of a name shown in a drop-down; the desktop's native menus cannot draw one wider than the screen allows. */
const OPTION_CHARS = 60;

/** A name as a drop-down's option shows it: shortened with an ellipsis past OPTION_CHARS. */
export function optionLabel(name: string): string {
  return shortened(name, OPTION_CHARS);
}

/** "p:<id>", "c:<id>" or "" for no project: what a task belongs to, as the select holds it. */
type OwnerValue = string;

export function ownerValue(owner: { project?: string; client?: string }): OwnerValue {
  return owner.project ? `p:${owner.project}` : owner.client ? `c:${owner.client}` : "";
}

export function parseOwner(value: OwnerValue): { project: string; client: string } {
  const [kind, id = ""] = value.split(":");
  return { project: kind === "p" ? id : "", client: kind === "c" ? id : "" };
}

/**
 * The project-or-client select and, for a project with open headings, the heading select. The
 * projects offered are the selectable ones, plus the current one when it is no longer selectable.
 */
export function OwnerFields({
  store,
  value,
  heading,
  onOwner,
  onHeading,
}: {
  store: LocalStore;
  value: OwnerValue;
  heading: string;
  onOwner(value: OwnerValue): void;
  onHeading(heading: string): void;
}) {
  const { project: projectId } = parseOwner(value);
  const current = projectId ? store.projects.get(projectId) : null;
  const projects: ExpandedProject[] = store.projects.list({ selectableOnly: true });
  if (current && !projects.some((p) => p.id === current.id)) projects.unshift(current);
  const clients = store.clients.list();
  const headings = current ? current.headings.filter((h) => !h.archived).sort((a, b) => a.position - b.position) : [];
  return (
    <>
      <select aria-label="Project or client" value={value} onChange={(e) => onOwner(e.target.value)}>
        <option value="">No project</option>
        {projects.length > 0 && (
          <optgroup label="Projects">
            {projects.map((project) => (
              <option key={project.id} value={`p:${project.id}`}>
                {optionLabel(project.expand?.client ? `${project.name} · ${project.expand.client.name}` : project.name)}
              </option>
            ))}
          </optgroup>
        )}
        {clients.length > 0 && (
          <optgroup label="Clients">
            {clients.map((client) => (
              <option key={client.id} value={`c:${client.id}`}>
                {optionLabel(client.name)}
              </option>
            ))}
          </optgroup>
        )}
      </select>
      {headings.length > 0 && (
        <select aria-label="Heading" value={headings.some((h) => h.id === heading) ? heading : ""} onChange={(e) => onHeading(e.target.value)}>
          <option value="">No heading</option>
          {headings.map((h) => (
            <option key={h.id} value={h.id}>
              {optionLabel(h.title)}
            </option>
          ))}
        </select>
      )}
    </>
  );
}
