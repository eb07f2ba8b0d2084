#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""tools/skipped_tests.py on small ctest results: the reason each kind of
test gives is found, and a skip is accepted only for a listed reason.
Usage: skipped_tests_test.py SCRATCH_FOLDER"""
import os
import subprocess
import sys

TOOL = os.path.join(os.path.dirname(__file__), "..", "tools", "skipped_tests.py")

GTEST_SKIP = """<testcase name="ScoreFileTest.Kept" status="notrun">
<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
<system-out>[ RUN      ] ScoreFileTest.Kept
/src/tests/score_file_test.cpp:531: Skipped
root reads and writes every file
[  SKIPPED ] ScoreFileTest.Kept (0 ms)
</system-out></testcase>"""
SCRIPT_SKIP = """<testcase name="window_replay" status="notrun">
<skipped message="SKIP_RETURN_CODE=77"/>
<system-out>skipped: xdotool is not installed
</system-out></testcase>"""
SILENT_SKIP = """<testcase name="package" status="notrun">
<skipped message="SKIP_RETURN_CODE=77"/><system-out></system-out></testcase>"""
PASSED = """<testcase name="install" status="run"><system-out>the word skipped in passing
</system-out></testcase>"""
FAILED = """<testcase name="font_table" status="fail"><failure message="Failed"/></testcase>"""

# (what happened, the accepted reasons or None, exit status, lines printed)
CASES = [
    ("nothing skipped", [PASSED, FAILED], [], 0, []),
    ("a GoogleTest skip, listed", [GTEST_SKIP], None, 0,
     ["  ScoreFileTest.Kept: root reads and writes every file"]),
    ("a script's skip, listed", [SCRIPT_SKIP], None, 0,
     ["  window_replay: skipped: xdotool is not installed"]),
    ("a skip without words names ctest's reason", [SILENT_SKIP], None, 0,
     ["  package: SKIP_RETURN_CODE=77"]),
    ("a planted skip with nothing accepted fails", [PASSED, GTEST_SKIP], [], 1,
     ["  ScoreFileTest.Kept: root reads and writes every file  <- not an accepted reason"]),
    ("an accepted reason passes, another fails", [SCRIPT_SKIP, GTEST_SKIP], ["xdotool is not"], 1,
     ["  window_replay: skipped: xdotool is not installed",
      "  ScoreFileTest.Kept: root reads and writes every file  <- not an accepted reason"]),
    ("every reason accepted", [SCRIPT_SKIP], ["# a comment", "", "xdotool"], 0,
     ["  window_replay: skipped: xdotool is not installed"]),
]


def run(cases, accepted, folder):
    results = os.path.join(folder, "results.xml")
    with open(results, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0"?><testsuite>' + "".join(cases) + "</testsuite>")
    command = [sys.executable, TOOL, results]
    if accepted is not None:
        accept = os.path.join(folder, "accepted")
        with open(accept, "w", encoding="utf-8") as f:
            f.write("\n".join(accepted) + "\n")
        command += ["--accept", accept]
    done = subprocess.run(command, capture_output=True, text=True, check=False)
    return done.returncode, [l for l in done.stdout.splitlines() if l.startswith("  ")]


def main(folder):
    os.makedirs(folder, exist_ok=True)
    failures = 0
    for name, cases, accepted, status, lines in CASES:
        got = run(cases, accepted, folder)
        if got != (status, lines):
            failures += 1
            print(f"FAIL {name}: got {got}, expected {(status, lines)}")
        else:
            print(f"ok   {name}")
    return 1 if failures else 0


if __name__ == "__main__":
    # The scratch folder: the one given, as ctest gives it.
    sys.exit(main(sys.argv[1]))
