/** What a refused desktop command says: the shell's own text, else the fallback. */
export const errorText = (error: unknown, fallback: string) =>
  typeof error === "string" ? error : error instanceof Error && error.message ? error.message : fallback;
