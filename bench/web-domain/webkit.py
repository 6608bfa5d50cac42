"""The data layer's benchmark in WebKitGTK, the engine that ships: the same page as run.mjs, run
inside the program's main window through WebKitWebDriver. The older version's store is written
into the window's own storage; the window's page then loads it as the program does (the upgrade),
and each round reloads the window and times the store there. Runs inside run-in-session.sh."""

import json
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "gtk"))
from harness import Home, Program  # noqa: E402

ROUNDS = int(os.environ.get("BENCH_ROUNDS", "3"))
SCRIPT_TIMEOUT_S = 600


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
        upgrade = [["load to ready in the window's own page (ms)", reload_and_load(program)]]
        # The window writes its pages at once after an upgrade; let it finish.
        program.main.evaluate("wrenfield.store.settled()")
        rounds = []
        for _ in range(ROUNDS):
            window_load = reload_and_load(program)
            time.sleep(2)
            figures = call(program.main, code, "window.bench.measure()")
            rounds.append([["load to ready in the window's own page (ms)", window_load], *figures])
        sizes += call(program.main, code, "window.bench.storedSizes()")
    report = {"title": f"web-domain benchmark (WebKitGTK in the program, {ROUNDS} rounds)", "sizes": sizes,
              "upgrade": upgrade, "rounds": rounds}
    subprocess.run(["node", os.path.join(HERE, "figures.mjs")], input=json.dumps(report), text=True, check=True)


if __name__ == "__main__":
    main()
