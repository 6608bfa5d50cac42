import type { ChecklistItem, Task } from "@wrenfield/domain";
import { useState } from "react";

/** The task's checklist: tick, rename, move up and down, delete, add. */
export function ChecklistField({ task, onChange }: { task: Task; onChange(items: ChecklistItem[]): void }) {
  const [adding, setAdding] = useState("");
  const items = task.checklist;
  const replace = (index: number, item: ChecklistItem) => onChange(items.map((old, i) => (i === index ? item : old)));
  const move = (index: number, step: -1 | 1) => {
    const target = index + step;
    if (target < 0 || target >= items.length) return;
    const next = [...items];
    [next[index], next[target]] = [next[target]!, next[index]!];
    onChange(next);
  };
  const add = () => {
    const title = adding.trim();
    if (!title) return;
    onChange([...items, { id: "", title, done: false }]);
    setAdding("");
  };
  return (
    <fieldset className="editor-field">
      <legend>Checklist</legend>
      <ul className="checklist">
        {items.map((item, index) => (
          <li key={item.id}>
            <input type="checkbox" checked={item.done} aria-label={`Tick “${item.title}”`} onChange={(e) => replace(index, { ...item, done: e.target.checked })} />
            <input
              aria-label="Item"
              defaultValue={item.title}
              onBlur={(e) => {
                const title = e.target.value.trim();
                if (title && title !== item.title) replace(index, { ...item, title });
                else e.target.value = item.title;
              }}
            />
            <button type="button" className="icon-button" aria-label={`Move “${item.title}” up`} disabled={index === 0} onClick={() => move(index, -1)}>
              ↑
            </button>
            <button type="button" className="icon-button" aria-label={`Move “${item.title}” down`} disabled={index === items.length - 1} onClick={() => move(index, 1)}>
              ↓
            </button>
            <button type="button" className="icon-button" aria-label={`Delete “${item.title}”`} onClick={() => onChange(items.filter((_, i) => i !== index))}>
              ×
            </button>
          </li>
        ))}
      </ul>
      <input
        aria-label="Add a checklist item"
        placeholder="Add an item"
        value={adding}
        onChange={(e) => setAdding(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            add();
          }
        }}
      />
    </fieldset>
  );
}
