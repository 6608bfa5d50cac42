// Processor time of a process's main thread, read from Linux's /proc: what the page's own thread
// spent, whatever else the machine is running (wall-clock times grow with the load; this does not).
import { readdirSync, readFileSync } from "node:fs";

export function threadCpuMs(pid) {
  const [run] = readFileSync(`/proc/${pid}/task/${pid}/schedstat`, "utf8").split(" ");
  return Number(run) / 1e6;
}

/** Processor time of every thread of these processes. */
export function processesCpuMs(pids) {
  let total = 0;
  for (const pid of pids) {
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${pid}/task`);
    } catch {
      continue;
    }
    for (const task of tasks) {
      try {
        total += Number(readFileSync(`/proc/${pid}/task/${task}/schedstat`, "utf8").split(" ")[0]) / 1e6;
      } catch {
        // Ended meanwhile.
      }
    }
  }
  return total;
}

/** Processes whose command line holds `text`. */
export function processesMatching(text) {
  const found = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (readFileSync(`/proc/${name}/cmdline`, "utf8").includes(text)) found.push(Number(name));
    } catch {
      // Gone meanwhile.
    }
  }
  return found;
}

/** The one of `pids` whose main thread does `work`: the one that spent the most while it ran. */
export async function busiest(pids, work) {
  const before = new Map(pids.map((pid) => [pid, threadCpuMs(pid)]));
  await work();
  let best = null;
  let most = -1;
  for (const pid of pids) {
    const spent = threadCpuMs(pid) - before.get(pid);
    if (spent > most) [best, most] = [pid, spent];
  }
  return best;
}
