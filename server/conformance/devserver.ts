// Starts the development server for a test: its own free port, its own temporary data folder,
// and helpers for the server's fault-injection routes. Other suites import this module.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll } from "vitest";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");

/** The binary under test: $WRENFIELD_DEVSERVER, else the test build's. */
export const devServerBinary = process.env.WRENFIELD_DEVSERVER ?? path.join(repoRoot, "build/test/wrenfield-devserver");

export interface FaultRule {
  /** Exact path, or a prefix when it ends with "*". */
  path: string;
  /** Only this method; any method when left out. */
  method?: string;
  /** Answer with this status (and body) instead of the route. */
  status?: number;
  /** A text, or a JSON value sent as JSON. */
  body?: unknown;
  /** Wait this long before answering (or before running the route when no status is given). */
  delayMs?: number;
  /** Apply to this many requests, then drop the rule; until cleared when left out. */
  times?: number;
}

export interface DevServerOptions {
  /** Reuse a data folder (it is then not removed on stop). */
  dir?: string;
  /** Lifetime of issued tokens in seconds. */
  tokenTtlSec?: number;
  /** Enable the fault-injection routes (default true). */
  testFaults?: boolean;
}

export interface DevServer {
  url: string;
  dir: string;
  /** The server's process id. */
  pid: number;
  /** Stops the server and removes the data folder it created. */
  stop(): Promise<void>;
  /** Adds a fault rule. */
  fault(rule: FaultRule): Promise<void>;
  clearFaults(): Promise<void>;
  /** Ends every open realtime stream (clients see the connection drop and reconnect). */
  closeStreams(): Promise<void>;
  /** Closes the listening port for `ms` milliseconds, so connections are refused. */
  refuse(ms: number): Promise<void>;
}

async function waitForAddress(child: ChildProcess): Promise<string> {
  return new Promise((resolve, reject) => {
    let output = "";
    let errors = "";
    const onData = (chunk: Buffer) => {
      output += chunk.toString();
      const match = /Server started at (http:\/\/\S+)/.exec(output);
      if (match?.[1]) {
        child.stdout?.off("data", onData);
        resolve(match[1]);
      }
    };
    child.stdout?.on("data", onData);
    child.stderr?.on("data", (chunk: Buffer) => (errors += chunk.toString()));
    child.once("exit", (code) => reject(new Error(`wrenfield-devserver exited with ${code}: ${errors.trim()}`)));
    child.once("error", reject);
  });
}

export async function startDevServer(options: DevServerOptions = {}): Promise<DevServer> {
  const ownDir = options.dir === undefined;
  const dir = options.dir ?? (await mkdtemp(path.join(tmpdir(), "wrenfield-devserver-")));
  const args = ["serve", "--http", "127.0.0.1:0", "--dir", dir];
  if (options.testFaults ?? true) args.push("--test-faults");
  if (options.tokenTtlSec !== undefined) args.push("--token-ttl", String(options.tokenTtlSec));
  const child = spawn(devServerBinary, args, { stdio: ["ignore", "pipe", "pipe"] });
  let url: string;
  try {
    url = await waitForAddress(child);
  } catch (error) {
    if (ownDir) await rm(dir, { recursive: true, force: true });
    throw error;
  }
  child.stdout?.resume();
  child.stderr?.on("data", (chunk: Buffer) => process.stderr.write(chunk));

  const post = async (route: string, body: unknown, method = "POST") => {
    const res = await fetch(url + route, {
      method,
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
    });
    if (!res.ok) throw new Error(`${method} ${route} answered ${res.status}: ${await res.text()}`);
  };

  return {
    url,
    dir,
    pid: child.pid!,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        const exited = new Promise((resolve) => child.once("exit", resolve));
        child.kill("SIGTERM");
        const timer = setTimeout(() => child.kill("SIGKILL"), 10_000);
        await exited;
        clearTimeout(timer);
      }
      if (ownDir) await rm(dir, { recursive: true, force: true });
    },
    fault: (rule) => post("/api/_test/faults", rule),
    clearFaults: () => post("/api/_test/faults", {}, "DELETE"),
    closeStreams: () => post("/api/_test/realtime/close", {}),
    refuse: (ms) => post("/api/_test/refuse", { ms }),
  };
}

/**
 * The one development server of a test file: started before its tests, stopped after them. The
 * answer stands for it from the first test on.
 */
export function useDevServer(options: DevServerOptions = {}): DevServer {
  let started: DevServer | undefined;
  beforeAll(async () => {
    started = await startDevServer(options);
  });
  afterAll(async () => {
    await started?.stop();
  });
  const current = () => {
    if (!started) throw new Error("the development server starts before the first test");
    return started;
  };
  return {
    get url() {
      return current().url;
    },
    get dir() {
      return current().dir;
    },
    get pid() {
      return current().pid;
    },
    stop: () => current().stop(),
    fault: (rule) => current().fault(rule),
    clearFaults: () => current().clearFaults(),
    closeStreams: () => current().closeStreams(),
    refuse: (ms) => current().refuse(ms),
  };
}
