/** A refusal of bad input; its message is the sentence shown to the user. The store is unchanged. */
export class DomainError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "DomainError";
  }
}

export function fail(message: string): never {
  throw new DomainError(message);
}
