/** What a refused desktop command says: the shell's own text, else the fallback. */
export const errorText = (error: unknown, fallback: string) =>
  typeof error === "string" ? error : error instanceof Error && error.message ? error.message : fallback;

/** A refusal shown above the controls it concerns; nothing while there is none. */
export function ErrorLine({ text }: { text: string }) {
  if (!text) return null;
  return (
    <p className="error" role="alert">
      {text}
    </p>
  );
}
