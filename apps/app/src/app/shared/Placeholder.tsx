// What a screen that isn't built yet shows, so every place in the sidebar leads somewhere.
import { usePageTitle } from "./page-title.ts";

export function Placeholder({ title, text }: { title: string; text: string }) {
  usePageTitle(title);
  return (
    <div className="page">
      <h1>{title}</h1>
      <p className="muted">{text}</p>
    </div>
  );
}
