"""The data layer's benchmark in WebKitGTK, the engine that ships: the same page as run.mjs, run
inside the program's main window through WebKitWebDriver. The older version's store is written
into the window's own storage; the window's page then loads it as the program does (the upgrade),
and each round reloads the window and times the store there. Runs inside run-in-session.sh."""

import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "gtk"))
from harness import Home, Program  # noqa: E402

ROUNDS = int(os.environ.get("BENCH_ROUNDS", "3"))
SCRIPT_TIMEOUT_S = 600
# As figures.mjs prints them: processor time on the page's thread, and in every thread of the program.
CPU_PHASES = {"load": "load to ready", "editQuiet": "one edit until stored", "quitQuiet": "quit flush after an edit"}


def descendants(pid):
    found, todo = [], [pid]
    while todo:
        current = todo.pop()
        found.append(current)
        for task in os.listdir(f"/proc/{current}/task"):
            try:
                with open(f"/proc/{current}/task/{task}/children") as children:
                    todo += [int(child) for child in children.read().split()]
            except OSError:
                continue
    return found


def thread_cpu_ms(pid, tid=None):
    """Processor time of one thread, from Linux's /proc (what it spent, whatever else runs)."""
    try:
        with open(f"/proc/{pid}/task/{tid or pid}/schedstat") as stat:
            return int(stat.read().split()[0]) / 1e6
    except OSError:
        return 0.0


def processes_cpu_ms(pids):
    total = 0.0
    for pid in pids:
        try:
            tasks = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        total += sum(thread_cpu_ms(pid, int(task)) for task in tasks)
    return total


def web_process(program, code):
    """The program's web process that runs the window's page: the one busy while the page spins."""
    pids = [pid for pid in descendants(program.pid) if b"WebKitWebProcess" in open(f"/proc/{pid}/cmdline", "rb").read()]
    before = {pid: thread_cpu_ms(pid) for pid in pids}
    call(program.main, code, "window.bench.spin(300)")
    return max(pids, key=lambda pid: thread_cpu_ms(pid) - before[pid])


def bundle():
    with tempfile.NamedTemporaryFile(suffix=".js", delete=False) as out:
        path = out.name
    subprocess.run(["node", os.path.join(HERE, "bundle.mjs"), path], check=True)
    with open(path) as text:
        code = text.read()
    os.unlink(path)
    return code


def call(page, code, expression):
    """Runs the bench page's code in the window, then awaits one of its functions."""
    page.run(code)
    return page.evaluate(expression)


def reload_and_load(program):
    """Reloads the window; returns the milliseconds its own store took to load."""
    program.main.run("window.benchReloading = true; location.reload()")
    return program.main.wait("!window.benchReloading && window.wrenfield && wrenfield.loadMs", "the window's store to load",
                             timeout=SCRIPT_TIMEOUT_S)


def main():
    code = bundle()
    home = Home("bench")
    with Program(home, script_timeout=SCRIPT_TIMEOUT_S) as program:
        program.main.wait("window.wrenfield && wrenfield.loadMs !== null", "the window's store", timeout=120)
        sizes = call(program.main, code, "window.bench.seed()")
        tree = descendants(program.pid)
        everything = processes_cpu_ms(tree)
        upgrade = [["load to ready in the window's own page (ms)", reload_and_load(program)]]
        upgrade.append(["load to ready: processor time, all threads (ms)", processes_cpu_ms(tree) - everything])
        # The window writes its pages at once after an upgrade; let it finish.
        program.main.evaluate("wrenfield.store.settled()")
        rounds = []
        for _ in range(ROUNDS):
            window_load = reload_and_load(program)
            program.main.evaluate("new Promise((resolve) => setTimeout(resolve, 2000))")
            page = web_process(program, code)
            tree = descendants(program.pid)
            figures = [["load to ready in the window's own page (ms)", window_load]]
            for phase in program.main.evaluate("window.bench.phases"):
                thread, everything = thread_cpu_ms(page), processes_cpu_ms(tree)
                figures += program.main.evaluate(f"window.bench.phase({phase!r})")
                if phase in CPU_PHASES:
                    figures.append([f"{CPU_PHASES[phase]}: processor time, page's thread (ms)", thread_cpu_ms(page) - thread])
                    figures.append([f"{CPU_PHASES[phase]}: processor time, all threads (ms)", processes_cpu_ms(tree) - everything])
            rounds.append(figures)
        sizes += call(program.main, code, "window.bench.storedSizes()")
    report = {"title": f"web-domain benchmark (WebKitGTK in the program, {ROUNDS} rounds)", "sizes": sizes,
              "upgrade": upgrade, "rounds": rounds}
    subprocess.run(["node", os.path.join(HERE, "figures.mjs")], input=json.dumps(report), text=True, check=True)


if __name__ == "__main__":
    main()
