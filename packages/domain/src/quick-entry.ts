// One typed line of the "New to-do" quick entry: #tags anywhere, a day or time phrase of up to
// four words at its end, and the title in between.
import { isDay } from "./days.ts";
import { atLocalTime } from "./entry-draft.ts";
import { readPhrase, type PhraseResult } from "./phrase.ts";
import { shortDate } from "./task-texts.ts";

export interface LineResult {
  title: string;
  /** The trailing phrase's reading, or none. */
  date: PhraseResult | null;
  /** In order of appearance, each once. */
  tags: string[];
  /** The words the date was read from, as typed; "" without a date. */
  phrase: string;
}

/** What a line gives the new task. */
export interface QuickTaskFields {
  title: string;
  tags: string[];
  when: string;
  evening: boolean;
  reminderAt: Date | null;
}

export const QUICK_ENTRY_HINT = "End with a day or time — “tomorrow”, “fri 3pm”, “in 2 weeks” — or add #tags";

const TAG = /(?<=^|\s)#([^\s#]+)/g;
const MAX_PHRASE_WORDS = 4;

export function splitLine(line: string, today: string): LineResult {
  const tags: string[] = [];
  const rest = line.replace(TAG, (_, tag: string) => {
    if (!tags.includes(tag)) tags.push(tag);
    return "";
  });
  const words = rest.split(/\s+/).filter((word) => word !== "");
  // A line of one word is always all title: "monday" alone is a task, not a date.
  for (let k = Math.min(MAX_PHRASE_WORDS, words.length - 1); k >= 1; k--) {
    const phrase = words.slice(-k).join(" ");
    const date = readPhrase(phrase, today);
    if (date) return { title: words.slice(0, -k).join(" "), date, tags, phrase };
  }
  return { title: words.join(" "), date: null, tags, phrase: "" };
}

/**
 * The typed line applied to a new task's defaults (where the entry was opened): the title (the
 * whole text when nothing else is left), the tags added, the `when` and evening flag of a date, and
 * a reminder at its time.
 */
export function applyLine(
  typed: string,
  task: { tags?: string[]; when?: string; evening?: boolean; reminderAt?: Date | null },
  today: string,
): QuickTaskFields {
  const line = splitLine(typed, today);
  const fields: QuickTaskFields = {
    title: line.title || typed.trim(),
    tags: [...new Set([...(task.tags ?? []), ...line.tags])],
    when: task.when ?? "",
    evening: task.evening ?? false,
    reminderAt: task.reminderAt ?? null,
  };
  const date = line.date;
  if (!date) return fields;
  if (date.when !== undefined) {
    fields.when = date.when;
    fields.evening = date.evening ?? false;
  } else if (fields.when === "") fields.when = today;
  if (date.time && isDay(fields.when)) fields.reminderAt = atLocalTime(fields.when, date.time);
  return fields;
}

/** The line under the entry: how the end of the line will be read, or the hint. */
export function previewText(line: LineResult, today: string): string {
  const date = line.date;
  if (!date) return QUICK_ENTRY_HINT;
  let reading: string;
  if (date.when === undefined) reading = "Today";
  else if (date.when === "") reading = "Anytime";
  else if (date.when === "someday") reading = "Someday";
  else if (date.when <= today) reading = date.evening ? "This Evening" : "Today";
  else reading = shortDate(date.when, today);
  return `Reads “${line.phrase}” as ${reading}${date.time ? ` · ${date.time}` : ""}`;
}
