#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Lists the tests a ctest run skipped, each with the reason it gave.

Usage: skipped_tests.py RESULTS.xml [--accept FILE]

RESULTS.xml is what `ctest --output-junit` wrote. With --accept, every
skipped test's reason must match one of FILE's patterns (Python regular
expressions, one a line; blank lines and lines starting with # are left
out), or the exit status is 1: a skip nobody expected is a test that did not
run where it should have.
"""
import argparse
import re
import sys
import xml.etree.ElementTree as ET


def reason(case):
    """The line a skipped test gave as its reason."""
    out = case.findtext("system-out") or ""
    lines = out.splitlines()
    for i, line in enumerate(lines):
        # GoogleTest: "file:line: Skipped", then the message on the next line.
        if line.endswith(": Skipped") and i + 1 < len(lines) and lines[i + 1].strip():
            return lines[i + 1].strip()
    for line in lines:
        # The scripts' own: "skipped: <tool> is not installed".
        if line.lower().startswith("skipped"):
            return line.strip()
    skipped = case.find("skipped")
    message = skipped.get("message", "") if skipped is not None else ""
    return message or "(no reason given)"


def skipped_tests(results):
    for case in ET.parse(results).getroot().iter("testcase"):
        if case.get("status") == "notrun" or case.find("skipped") is not None:
            yield case.get("name", "?"), reason(case)


def patterns(path):
    with open(path, encoding="utf-8") as f:
        return [re.compile(l.strip()) for l in f if l.strip() and not l.lstrip().startswith("#")]


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("results")
    parser.add_argument("--accept", metavar="FILE")
    args = parser.parse_args(argv)
    accepted = patterns(args.accept) if args.accept else None
    skipped = list(skipped_tests(args.results))
    unexpected = []
    if skipped:
        print(f"{len(skipped)} test(s) skipped:")
    for name, why in skipped:
        fine = accepted is None or any(p.search(why) for p in accepted)
        if not fine:
            unexpected.append(name)
        print(f"  {name}: {why}{'' if fine else '  <- not an accepted reason'}")
    if unexpected:
        print(f"{len(unexpected)} skip(s) not accepted by {args.accept}: "
              "these tests must run here", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
