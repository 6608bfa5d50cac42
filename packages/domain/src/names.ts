// How long the texts people name things with may be, and how a name that is longer anyway (from
// another client, or an older store) is shown: lists and native menus take a shortened copy.
import { fail } from "./errors.ts";

/** Project, client, task and heading names, in characters (code points). */
export const NAME_MAX = 200;
/** Time-entry descriptions, in characters. */
export const DESCRIPTION_MAX = 2000;
/** What a list row or a tooltip shows of a name at most: the limit, so every accepted name shows whole. */
export const SHOWN_MAX = NAME_MAX;
/** What a drop-down's native menu shows of a name at most, so the menu stays a sensible width. */
export const MENU_MAX = 80;

export type NamedThing = "project" | "client" | "task" | "heading";

export const NAME_MESSAGES: Record<NamedThing, { missing: string; tooLong: string }> = {
  project: { missing: "A project needs a name.", tooLong: `A project name can be at most ${NAME_MAX} characters.` },
  client: { missing: "A client needs a name.", tooLong: `A client name can be at most ${NAME_MAX} characters.` },
  task: { missing: "A task needs a title.", tooLong: `A task title can be at most ${NAME_MAX} characters.` },
  heading: { missing: "A heading needs a title.", tooLong: `A heading can be at most ${NAME_MAX} characters.` },
};
export const DESCRIPTION_TOO_LONG = "A description can be at most 2,000 characters.";

/** Characters as a person counts them: code points, so an emoji is one. */
export function characterCount(text: string): number {
  let count = 0;
  for (const _ of text) count++;
  return count;
}

/** The name trimmed, or a refusal when it is blank or longer than the limit. */
export function checkName(value: unknown, thing: NamedThing): string {
  const name = typeof value === "string" ? value.trim() : "";
  if (name === "") fail(NAME_MESSAGES[thing].missing);
  if (characterCount(name) > NAME_MAX) fail(NAME_MESSAGES[thing].tooLong);
  return name;
}

export function checkDescription(value: unknown): string {
  const description = typeof value === "string" ? value : "";
  if (characterCount(description) > DESCRIPTION_MAX) fail(DESCRIPTION_TOO_LONG);
  return description;
}

/** The text cut to `max` characters with an ellipsis when it is longer; never splits a character. */
export function shortened(text: string, max = SHOWN_MAX): string {
  if (text.length <= max) return text;
  const characters = Array.from(text.slice(0, max * 2 + 2));
  if (characters.length <= max) return text;
  return `${characters.slice(0, max - 1).join("").trimEnd()}…`;
}
