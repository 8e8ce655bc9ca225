#!/usr/bin/python3
"""Reads a JUnit XML file with junitparser, a JUnit reader as test servers
use, and prints what it found as one JSON object:
{"suites": [{"name", "tests", "failures", "errors", "skipped", "time",
 "timestamp", "hostname", "properties": {name: value},
 "cases": [{"name", "classname", "time", "result": passed|failure|error|skipped,
            "message", "text", "system_out"}]}]}
Exits 1 when the file is no JUnit report it can read."""

import json
import sys

import junitparser
from junitparser import Error, Failure, JUnitXml, Skipped


def case_of(case):
    entry = {"name": case.name, "classname": case.classname, "time": case.time,
             "result": "passed", "message": None, "text": None,
             "system_out": case.system_out}
    for result in case.result:
        kind = {Failure: "failure", Error: "error", Skipped: "skipped"}.get(type(result))
        if kind is None:
            raise ValueError(f"unknown result in case {case.name}")
        entry.update(result=kind, message=result.message, text=result.text)
    return entry


def main(path):
    xml = JUnitXml.fromfile(path)
    suites = [xml] if isinstance(xml, junitparser.TestSuite) else list(xml)
    report = {"suites": []}
    for suite in suites:
        # junitparser counts the cases itself where an attribute is missing:
        # a report without them is refused, as a strict reader would.
        missing = [a for a in ("tests", "failures", "errors", "skipped", "time")
                   if suite._elem.get(a) is None]
        if missing:
            raise ValueError(f"suite {suite.name} lacks {', '.join(missing)}")
        report["suites"].append({
            "name": suite.name, "tests": suite.tests, "failures": suite.failures,
            "errors": suite.errors, "skipped": suite.skipped, "time": suite.time,
            "timestamp": suite.timestamp, "hostname": suite.hostname,
            "properties": {p.name: p.value for p in suite.properties()},
            "cases": [case_of(case) for case in suite],
        })
    print(json.dumps(report))


if __name__ == "__main__":
    try:
        main(sys.argv[1])
    except Exception as error:  # any failure to read is the answer
        print(f"read_junit: {error}", file=sys.stderr)
        sys.exit(1)
