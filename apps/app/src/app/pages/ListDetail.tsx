import { shortened } from "@wrenfield/domain";

/** A secondary text of a list row: cut with an ellipsis when the row is short of room, whole in its tooltip. */
export function ListDetail({ text, className = "muted" }: { text: string; className?: string }) {
  const shown = shortened(text);
  return (
    <span className={`list-detail ${className}`} title={shown}>
      {shown}
    </span>
  );
}
