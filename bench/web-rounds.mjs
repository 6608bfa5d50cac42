// What the browser benchmarks' runners share: each figure's best and median over the rounds.

const show = (value) => (Number.isInteger(value) ? String(value) : value.toFixed(2));

/**
 * Prints one line per figure of `rounds` (each round a record of name → value): "best / median",
 * or the one value when they agree (a count, or a single round).
 */
export function printRounds(rounds, indent = "  ") {
  for (const name of Object.keys(rounds[0])) {
    const values = rounds.map((round) => round[name]).sort((a, b) => a - b);
    const best = values[0];
    const median = values[Math.floor(values.length / 2)];
    console.log(`${`${indent}${name}`.padEnd(60)} ${best === median ? show(best) : `${show(best)} / ${show(median)}`}`);
  }
}
