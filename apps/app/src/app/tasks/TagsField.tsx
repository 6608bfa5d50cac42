import { useId, useState } from "react";

/** Tags as chips, each removable; a typed tag is added on Enter or a comma. */
export function TagsField({ tags, known, onAdd, onRemove }: { tags: string[]; known: string[]; onAdd(tag: string): void; onRemove(tag: string): void }) {
  const [typed, setTyped] = useState("");
  const listId = useId();
  const add = () => {
    const tag = typed.replace(/^#/, "").trim();
    if (tag) onAdd(tag);
    setTyped("");
  };
  return (
    <fieldset className="editor-field">
      <legend>Tags</legend>
      <div className="chip-row">
        {tags.map((tag) => (
          <span key={tag} className="tag-chip">
            {tag}
            <button type="button" className="icon-button" aria-label={`Remove the tag ${tag}`} onClick={() => onRemove(tag)}>
              ×
            </button>
          </span>
        ))}
        <input
          aria-label="Add a tag"
          placeholder="Add a tag"
          list={listId}
          value={typed}
          onChange={(e) => setTyped(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" || e.key === ",") {
              e.preventDefault();
              add();
            }
          }}
          onBlur={add}
        />
        <datalist id={listId}>
          {known.filter((tag) => !tags.includes(tag)).map((tag) => (
            <option key={tag} value={tag} />
          ))}
        </datalist>
      </div>
    </fieldset>
  );
}
