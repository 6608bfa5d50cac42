// The window's screens share one bundled stylesheet: a bare class rule written in two screens'
// files styles both, and which one wins depends on the bundle's order.
import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";
import { expect, it } from "vitest";

const ROOT = import.meta.dirname;

function stylesheets(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return stylesheets(path);
    return entry.name.endsWith(".css") ? [path] : [];
  });
}

it("no bare class rule is written in two of the window's stylesheets", () => {
  const owners = new Map<string, string[]>();
  for (const file of stylesheets(ROOT)) {
    const names = new Set([...readFileSync(file, "utf8").matchAll(/^\.([\w-]+)\s*[{,]/gm)].map((match) => match[1]!));
    for (const name of names) owners.set(name, [...(owners.get(name) ?? []), relative(ROOT, file)]);
  }
  const shared = [...owners].filter(([, files]) => files.length > 1).map(([name, files]) => `.${name}: ${files.join(", ")}`);
  expect(shared).toEqual([]);
});
