import { isDay } from "./days.ts";
import { fail } from "./errors.ts";
import { isObject } from "./fields.ts";
import { newId } from "./ids.ts";
import { checkName, NAME_MESSAGES } from "./names.ts";
import type { ChecklistItem } from "./records.ts";

export const WHEN_ERROR = 'A When is "", "someday" or a day, YYYY-MM-DD.';
export const DUE_DATE_ERROR = "A due date is a day, YYYY-MM-DD.";
export const ESTIMATE_ERROR = "An estimate is a number of minutes, 0 or more.";
export const TITLE_ERROR = NAME_MESSAGES.task.missing;

export function checkTitle(value: unknown): string {
  return checkName(value, "task");
}

export function checkWhen(value: unknown): string {
  if (value === "" || value === "someday" || isDay(value)) return value as string;
  return fail(WHEN_ERROR);
}

export function checkDueDate(value: unknown): string {
  if (value === "" || isDay(value)) return value as string;
  return fail(DUE_DATE_ERROR);
}

export function checkEstimate(value: unknown): number {
  if (typeof value !== "number" || !Number.isFinite(value) || value < 0) return fail(ESTIMATE_ERROR);
  return Math.round(value);
}

/** Trimmed, without empty ones, the first of each duplicate kept. */
export function cleanTags(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  const tags: string[] = [];
  for (const tag of value) {
    if (typeof tag !== "string") continue;
    const trimmed = tag.trim();
    if (trimmed !== "" && !tags.includes(trimmed)) tags.push(trimmed);
  }
  return tags;
}

export function cleanChecklist(value: unknown): ChecklistItem[] {
  if (!Array.isArray(value)) return [];
  return value.filter(isObject).map((item) => ({
    id: typeof item.id === "string" && item.id !== "" ? item.id : newId(),
    title: typeof item.title === "string" ? item.title.trim() : "",
    done: item.done === true,
  }));
}
