// Prints the benchmark's figures: sizes, the upgrade round, then best / median of the rounds.
// Also used by webkit.py through `node figures.mjs` with the figures as JSON on standard input.

/**
 * The phases whose processor time is printed: on the page's own thread (what the goals count as
 * script on the page's thread) and in every thread of the browser or program (the storage's work
 * included: about the wall-clock time an idle machine would show).
 */
const cpu = (what) => ({ thread: `${what}: processor time, page's thread (ms)`, all: `${what}: processor time, all threads (ms)` });
export const CPU_PHASES = {
  load: cpu("load to ready"),
  editQuiet: cpu("one edit until stored"),
  quitQuiet: cpu("quit flush after an edit"),
};

const show = (value) => (Number.isInteger(value) ? String(value) : value < 0.1 ? value.toFixed(5) : value.toFixed(1));

/** `sizes`, `upgrade` and each of `rounds` are lists of [name, value]. */
export function printFigures(title, sizes, upgrade, rounds) {
  console.log(title);
  console.log("  (wall-clock times grow with whatever else the machine runs; processor times do not)");
  for (const [name, value] of sizes) console.log(`  ${name.padEnd(68)} ${show(value)}`);
  console.log("  first load after the upgrade (from the older version's values):");
  for (const [name, value] of upgrade) {
    if (name.startsWith("load to ready") || name.startsWith("first write") || name.startsWith("upgrade")) console.log(`    ${name.padEnd(66)} ${show(value)}`);
  }
  console.log("  loads of its own pages: best / median");
  for (const [i, [name]] of rounds[0].entries()) {
    const values = rounds.map((round) => round[i][1]).sort((a, b) => a - b);
    console.log(`    ${name.padEnd(66)} ${show(values[0])} / ${show(values[Math.floor(values.length / 2)])}`);
  }
}

if (process.argv[1] && import.meta.url.endsWith(process.argv[1].split("/").pop())) {
  let input = "";
  for await (const chunk of process.stdin) input += chunk;
  const { title, sizes, upgrade, rounds } = JSON.parse(input);
  printFigures(title, sizes, upgrade, rounds);
}
