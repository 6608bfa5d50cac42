/** No HTTP status, status 0 (the request never got an answer) or a server fault. */
export function isNetworkFailure(error: unknown): boolean {
  const status = statusOf(error);
  return status === undefined || status === 0 || status >= 500;
}

export function statusOf(error: unknown): number | undefined {
  const status = (error as { status?: unknown } | null)?.status;
  return typeof status === "number" ? status : undefined;
}

/** The server's own message when it sent one. */
export function messageOf(error: unknown): string {
  const response = (error as { response?: { message?: unknown } } | null)?.response;
  if (typeof response?.message === "string" && response.message !== "") return response.message;
  return error instanceof Error ? error.message : String(error);
}

/** True when a 400 refusal names `field` among its invalid fields. */
export function refusesField(error: unknown, field: string): boolean {
  if (statusOf(error) !== 400) return false;
  const data = (error as { response?: { data?: unknown } }).response?.data;
  return typeof data === "object" && data !== null && Object.hasOwn(data, field);
}

export function reportRefusal(what: string, error: unknown): void {
  console.error(`[sync] ${what}: ${messageOf(error)}`);
}
