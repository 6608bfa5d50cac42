/** Fields the server owns or that stay on this device. */
const NOT_SENT = new Set(["id", "expand", "created", "updated", "owner", "attachments"]);

/**
 * A record or change as the server takes it: instants as ISO texts, none as "" (the server's
 * empty value) except `repeat`, whose empty value is null; fields not set are left out.
 */
export function outgoingFields(data: Readonly<Record<string, unknown>>): Record<string, unknown> {
  const fields: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(data)) {
    if (NOT_SENT.has(key) || value === undefined) continue;
    if (value === null) fields[key] = key === "repeat" ? null : "";
    else if (value instanceof Date) fields[key] = value.toISOString();
    else fields[key] = value;
  }
  return fields;
}

/** A text as a double-quoted filter literal. */
export function filterText(value: string): string {
  return `"${value.replace(/\\/g, "\\\\").replace(/"/g, '\\"')}"`;
}
