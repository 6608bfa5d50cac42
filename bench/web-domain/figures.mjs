// Prints the benchmark's figures: sizes, the upgrade round, then best / median of the rounds.
// Also used by webkit.py through `node figures.mjs` with the figures as JSON on standard input.

const show = (value) => (Number.isInteger(value) ? String(value) : value < 0.1 ? value.toFixed(5) : value.toFixed(1));

/** `sizes`, `upgrade` and each of `rounds` are lists of [name, value]. */
export function printFigures(title, sizes, upgrade, rounds) {
  console.log(title);
  for (const [name, value] of sizes) console.log(`  ${name.padEnd(58)} ${show(value)}`);
  console.log("  first load after the upgrade (from the older version's values):");
  for (const [name, value] of upgrade) {
    if (name.startsWith("load to ready") || name.startsWith("first write")) console.log(`    ${name.padEnd(56)} ${show(value)}`);
  }
  console.log("  loads of its own pages: best / median");
  for (const [i, [name]] of rounds[0].entries()) {
    const values = rounds.map((round) => round[i][1]).sort((a, b) => a - b);
    console.log(`    ${name.padEnd(56)} ${show(values[0])} / ${show(values[Math.floor(values.length / 2)])}`);
  }
}

if (process.argv[1] && import.meta.url.endsWith(process.argv[1].split("/").pop())) {
  let input = "";
  for await (const chunk of process.stdin) input += chunk;
  const { title, sizes, upgrade, rounds } = JSON.parse(input);
  printFigures(title, sizes, upgrade, rounds);
}
