#!/usr/bin/env python3
"""Writes a deterministic corpus of Claude Code transcripts for the tracker's benchmarks and tests.

The shape follows what Claude Code writes: one JSON Lines file per session under a project
folder, subagent transcripts in <session>/subagents/, prompts, assistant lines with tool uses,
large tool results (most of the bytes), turn ends, questions and plan approvals that wait for
the human, and lines the tracker ignores. Every file's modification time is its last line's.

  generate_corpus.py --out DIR [--size-mb 1024] [--files N] [--big-mb 30] [--days 30] [--seed 7]
"""
import argparse
import json
import os
import random
import uuid
from datetime import datetime, timedelta, timezone

END = datetime(2025, 6, 30, 12, 0, 0, tzinfo=timezone.utc)
PROJECTS = ["wrenfield", "billing-api", "infra", "website", "mobile", "data-pipeline", "docs", "cli-tools",
            "auth-service", "search", "notebooks", "design-system"]
TOOLS = ["Bash", "Read", "Edit", "Grep", "Glob", "Write", "TodoWrite", "WebFetch"]
WORDS = ("the of and to in is for that with on as this it be by are from at an or not fix add test build "
         "function return const value error result request response user data file path line config update "
         "résumé naïve café 東京 ünïcödé 🚀").split()
CODE = [
    'fn main() {\n    let args: Vec<String> = std::env::args().collect();\n    println!("{:?}", args);\n}\n',
    'export function total(entries: Entry[]): number {\n\treturn entries.reduce((sum, e) => sum + e.ms, 0);\n}\n',
    '  PASS  src/store.test.ts (12 tests) 41ms\n  FAIL  src/sync.test.ts > pushes "deleted" records\n',
    'diff --git a/src/app.cpp b/src/app.cpp\n@@ -10,7 +10,7 @@\n-  return {};\n+  return fail("couldn\'t open {}", path);\n',
    '{"name": "wrenfield", "version": "0.1.0", "scripts": {"test": "vitest run"}}\n',
    'Traceback (most recent call last):\n  File "main.py", line 3, in <module>\n    raise ValueError(\'bad\')\n',
]


def iso(t):
    return t.strftime("%Y-%m-%dT%H:%M:%S.") + f"{t.microsecond // 1000:03d}Z"


class Session:
    def __init__(self, rng, project, cwd, start, subagent=False):
        self.rng, self.project, self.cwd, self.t = rng, project, cwd, start
        self.id = str(uuid.UUID(int=rng.getrandbits(128)))
        self.subagent = subagent
        self.parent = None
        self.lines = []
        self.size = 0

    def base(self, kind):
        line_id = str(uuid.UUID(int=self.rng.getrandbits(128)))
        line = {"parentUuid": self.parent, "isSidechain": self.subagent, "userType": "external", "cwd": self.cwd,
                "sessionId": self.id, "version": "2.0.14", "gitBranch": "main", "type": kind}
        self.parent = line_id
        return line, line_id

    def emit(self, line, line_id):
        line["uuid"] = line_id
        line["timestamp"] = iso(self.t)
        text = json.dumps(line, ensure_ascii=False, separators=(",", ":"))
        self.lines.append(text)
        self.size += len(text.encode()) + 1

    def advance(self, seconds):
        self.t += timedelta(seconds=seconds, milliseconds=self.rng.randrange(1000))

    def words(self, n):
        return " ".join(self.rng.choice(WORDS) for _ in range(n))

    def blob(self, size):
        parts, total = [], 0
        while total < size:
            piece = self.rng.choice(CODE) if self.rng.random() < 0.7 else self.words(12) + "\n"
            parts.append(piece)
            total += len(piece)
        return "".join(parts)[:size]

    def prompt(self):
        line, line_id = self.base("user")
        text = self.words(self.rng.randrange(3, 60))
        if self.rng.random() < 0.1:
            text = "<command-name>/clear</command-name>"
        line["message"] = {"role": "user", "content": text}
        line["origin"] = {"kind": "human"}
        self.emit(line, line_id)

    def assistant(self, tool=None, tool_id=None):
        line, line_id = self.base("assistant")
        content = [{"type": "text", "text": self.words(self.rng.randrange(5, 80))}]
        if tool:
            content.append({"type": "tool_use", "id": tool_id, "name": tool,
                            "input": {"command": self.words(6), "description": self.words(8)}})
        line["message"] = {"id": "msg_" + tool_id if tool_id else "msg_x", "type": "message", "role": "assistant",
                           "model": "claude-sonnet-4-5", "content": content, "stop_reason": None,
                           "usage": {"input_tokens": self.rng.randrange(10, 5000), "output_tokens": self.rng.randrange(10, 900),
                                     "cache_read_input_tokens": self.rng.randrange(0, 90000)}}
        line["requestId"] = "req_" + uuid.UUID(int=self.rng.getrandbits(128)).hex
        self.emit(line, line_id)

    def tool_result(self, tool_id, size, permission=None):
        line, line_id = self.base("user")
        body = self.blob(size)
        line["message"] = {"role": "user", "content": [{"tool_use_id": tool_id, "type": "tool_result", "content": body,
                                                        "is_error": False}]}
        line["toolUseResult"] = {"stdout": body[: size // 2], "stderr": "", "interrupted": False}
        if permission:
            line["permissionDecision"] = {"source": permission, "decision": "allow"}
        self.emit(line, line_id)

    def turn_end(self, started):
        line, line_id = self.base("system")
        line["subtype"] = "turn_duration"
        line["durationMs"] = int((self.t - started).total_seconds() * 1000)
        self.emit(line, line_id)

    def noise(self):
        line, line_id = self.base("file-history-snapshot")
        line["snapshot"] = {"trackedFileBackups": {"src/app.cpp": {"version": 3, "backupTime": iso(self.t)}}}
        self.emit(line, line_id)

    def result_size(self):
        # Median about 1.5 KB, a long tail up to half a megabyte.
        return min(int(self.rng.lognormvariate(7.2, 1.3)), 500_000)

    def turn(self, budget):
        started = self.t
        if not self.subagent:
            self.prompt()
        for _ in range(self.rng.randrange(2, 12)):
            self.advance(self.rng.uniform(1, 25))
            tool_id = "toolu_" + uuid.UUID(int=self.rng.getrandbits(128)).hex[:24]
            waits = self.rng.random() < 0.04
            tool = self.rng.choice(["AskUserQuestion", "ExitPlanMode"]) if waits else self.rng.choice(TOOLS)
            self.assistant(tool, tool_id)
            self.advance(self.rng.uniform(60, 1500) if waits else self.rng.uniform(0.5, 20))
            permission = self.rng.choice([None, None, "config", "user"])
            self.tool_result(tool_id, self.result_size(), permission)
            if self.rng.random() < 0.05:
                self.noise()
            if self.size >= budget:
                break
        self.advance(self.rng.uniform(1, 10))
        self.assistant()
        self.turn_end(started)

    def run(self, budget):
        while self.size < budget:
            self.turn(budget)
            self.advance(self.rng.uniform(20, 600))
        return self

    def write(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8", newline="\n") as out:
            out.write("\n".join(self.lines))
            out.write("\n")
        stamp = self.t.timestamp()
        os.utime(path, (stamp, stamp))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--size-mb", type=float, default=1024)
    parser.add_argument("--files", type=int, default=0, help="default: 2300 per GB")
    parser.add_argument("--big-mb", type=float, default=30, help="one session this large (0: none)")
    parser.add_argument("--days", type=int, default=30)
    parser.add_argument("--seed", type=int, default=7)
    args = parser.parse_args()

    rng = random.Random(args.seed)
    total = int(args.size_mb * 1024 * 1024)
    files = args.files or max(4, round(2300 * args.size_mb / 1024))
    big = min(int(args.big_mb * 1024 * 1024), total // 2)
    rest = total - big
    written = 0
    for n in range(files):
        project = PROJECTS[n % len(PROJECTS)]
        cwd = f"/home/dev/work/{project}"
        folder = os.path.join(args.out, cwd.replace("/", "-"))
        start = END - timedelta(days=args.days) + timedelta(seconds=rng.uniform(0, args.days * 86400 - 4 * 3600))
        if n == 0 and big:
            budget = big
            start = END - timedelta(hours=30)
        else:
            # Session sizes vary a lot; the mean keeps the corpus near its size.
            budget = max(2000, int(rng.expovariate(1.0) * rest / (files - (1 if big else 0))))
        subagent = n % 7 == 3 and n > 0
        session = Session(rng, project, cwd, start, subagent=subagent)
        session.run(budget)
        if subagent:
            parent = str(uuid.UUID(int=rng.getrandbits(128)))
            path = os.path.join(folder, parent, "subagents", f"agent-{session.id[:8]}.jsonl")
        else:
            path = os.path.join(folder, f"{session.id}.jsonl")
        session.write(path)
        written += session.size
    print(json.dumps({"files": files, "bytes": written, "end": iso(END)}))


if __name__ == "__main__":
    main()
