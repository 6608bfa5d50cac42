"""Claude Code: transcripts in the home's Claude Code folder become time entries in the window's
store, on the projects whose local folder the window set, marked as tracked from Claude Code;
a transcript that grows extends its entry instead of adding one."""

import datetime
import os

from harness import Home, ProgramCase, run_suite

STORE = "wrenfield.store"
TRACKED = f"{STORE}.timeEntries.list().filter((entry) => entry.source === 'claude_code')"
# Two tracker passes, one every 20 seconds, and a margin for a busy machine.
TWO_PASSES = 60


def stamp(moment):
    return moment.astimezone(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.%f")[:-3] + "Z"


def turn(folder, start, prompt, working_seconds):
    """A prompt, the assistant at work for `working_seconds`, and the end of the turn."""
    lines = [{"type": "user", "cwd": folder, "timestamp": stamp(start), "origin": {"kind": "human"},
              "message": {"role": "user", "content": prompt}}]
    for second in range(0, working_seconds + 1, 15):
        lines.append({"type": "assistant", "cwd": folder, "timestamp": stamp(start + datetime.timedelta(seconds=second)),
                      "message": {"role": "assistant", "content": [{"type": "text", "text": "Working on it."}]}})
    lines.append({"type": "system", "subtype": "turn_duration", "durationMs": working_seconds * 1000,
                  "timestamp": stamp(start + datetime.timedelta(seconds=working_seconds))})
    return lines


class ClaudeCode(ProgramCase):
    def test_transcripts_become_entries_and_a_growing_one_extends_its_entry(self):
        now = datetime.datetime.now(datetime.timezone.utc)
        home = Home("claude-code")
        home.write_settings({"claudeCode": {"enabled": True, "mergeGapMin": 5,
                                            "trackSince": stamp(now - datetime.timedelta(hours=1))}})
        site, docs = (os.path.join(home.home, "work", name) for name in ("site", "docs"))
        for repository in (site, docs):
            os.makedirs(os.path.join(repository, ".git"))
        home.write_transcript(site, "session-site", turn(site, now - datetime.timedelta(minutes=6), "Fix the build", 60))
        home.write_transcript(docs, "session-docs", turn(docs, now - datetime.timedelta(minutes=4), "Write the guide", 90))

        program = self.start(home)
        main = program.main
        main.wait("window.wrenfield && wrenfield.loadMs !== null", "the window's store to load")
        projects = main.store(f"""[{STORE}.projects.create({{name: 'Site', localPath: arguments[0]}}).id,
                                   {STORE}.projects.create({{name: 'Docs', localPath: arguments[1] + '/'}}).id]""", site, docs)
        entries = main.wait(f"{TRACKED}.length === 2 && {TRACKED}", "the window to record both transcripts",
                            timeout=TWO_PASSES)
        by_project = {entry["project"]: entry for entry in entries}
        self.assertEqual(set(by_project), set(projects))
        first = by_project[projects[0]]
        self.assertEqual(first["description"], "Fix the build")
        self.assertEqual(first["clientRef"], "cc:" + first["id"])
        self.assertEqual(by_project[projects[1]]["durationSec"], 90)
        self.assertEqual(first["durationSec"], 60)
        status = program.ctl_json("claude_code_status")
        self.assertEqual({repo["projectId"] for repo in status["repos"]}, set(projects))
        self.step(program, "1-recorded")

        # Two minutes later, in the same repository: within the merge gap, so the same block.
        home.write_transcript(site, "session-site", turn(site, now - datetime.timedelta(minutes=2), "Now the tests", 45),
                              append=True)
        grown = main.wait(f"{STORE}.timeEntries.get(arguments[0])?.durationSec > 60 && {STORE}.timeEntries.get(arguments[0])"
                          .replace("arguments[0]", repr(first["id"])), "the entry to grow", timeout=TWO_PASSES)
        self.assertEqual(grown["durationSec"], 105)
        self.assertEqual(grown["start"], first["start"])
        self.assertEqual(main.store(f"{TRACKED}.length"), 2, "the grown transcript added an entry")
        self.step(program, "2-grown")


if __name__ == "__main__":
    run_suite()
