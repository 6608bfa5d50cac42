import type { ReactNode } from "react";

export function Section({ title, description, children }: { title: string; description: string; children?: ReactNode }) {
  return (
    <section className="card settings-section" aria-label={title}>
      <h2>{title}</h2>
      <p className="muted">{description}</p>
      {children}
    </section>
  );
}
