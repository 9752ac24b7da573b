"""Lanes: the runs under Wine, two at a time. A lane is a process of its own
in a network namespace of its own, so that each has the loopback port compiled
into the test program (and the ports beside it) to itself, and a mount
namespace of its own (its display's socket folder, the fault table's mounts),
with a Wine prefix, a display and a Wine server of its own
(wine_harness.configure). The runner (run) hands each lane the next test or
call as soon as it is free; a lane runs it and answers with its outcome.

A test class with lane_calls, a list of [module, function, args], has those
calls run by the lanes instead, each on its own; the runner then puts their
answers, in order, in the class's lane_results ({"value": ...} or {"error":
traceback}) and runs the test itself, which judges them (the fault table's
rows).

Usage (by run): wine_lanes.py LANE BUILD_DIR DIST_DIR SUPPORT_DIR SCREENSHOT_DIR,
one job a line on standard input, one answer a line on standard output (JSON).
"""

import importlib
import io
import json
import os
import queue
import subprocess
import sys
import threading
import traceback
import unittest

import wine_harness as wh

X11_SOCKETS = "/tmp/.X11-unix"
# The machine's two cores: a third lane would only share them among more Wine starts.
LANES = 2


class _Stream(io.StringIO):
    def writeln(self, line=""):
        self.write(line + "\n")


def _run_into(test, stream):
    """Runs test with unittest's verbose report written to stream; returns the result."""
    result = unittest.TextTestResult(stream, True, 2)
    test.run(result)
    if result.failures or result.errors:
        result.printErrors()
    return result


def run_test(test_id):
    """One test run here, its report as unittest's verbose runner writes it."""
    stream = _Stream()
    result = _run_into(unittest.defaultTestLoader.loadTestsFromName(test_id), stream)
    return {"report": stream.getvalue(), "run": result.testsRun,
            "failed": len(result.failures) + len(result.errors), "skipped": len(result.skipped)}


def run_call(module, function, args):
    try:
        return {"value": getattr(importlib.import_module(module), function)(*args)}
    except Exception:
        return {"error": traceback.format_exc()}


def lane_main(lane, build, dist, support_dir, shots):
    # Standard output carries the answers; whatever the runs print goes to standard error.
    answers = os.fdopen(os.dup(1), "w", buffering=1)
    os.dup2(2, 1)
    # Xvfb finds its display number free in a fresh namespace: its socket
    # file goes to a folder of the lane's own, not over another server's.
    subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=1777", "tmpfs", X11_SOCKETS], check=True)
    # The namespace's loopback, and a linked pair of virtual adapters that lead
    # nowhere, one with an address of the documentation range: the toolkit's
    # bearer plugin counts the network accessible only while an adapter other
    # than the loopback is up with an address, and without that the program
    # shows no progress dialog.
    for argv in (["link", "set", "lo", "up"], ["link", "add", "lane0", "type", "veth", "peer", "name", "lane1"],
                 ["addr", "add", "192.0.2.1/24", "dev", "lane0"], ["link", "set", "lane0", "up"],
                 ["link", "set", "lane1", "up"]):
        subprocess.run(["ip", *argv], check=True)
    wh.configure(build, dist, support_dir, shots, int(lane))
    try:
        for line in sys.stdin:
            job = json.loads(line)
            answer = run_test(job["test"]) if "test" in job else run_call(*job["call"])
            answers.write(json.dumps(answer) + "\n")
    finally:
        wh.WineSession.stop()


class LaneGone(Exception):
    pass


class Lane:
    def __init__(self, number, configuration):
        self.number = number
        argv = ["unshare", "--net", "--mount", sys.executable, os.path.abspath(__file__), str(number), *configuration]
        self.process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def run(self, job):
        try:
            self.process.stdin.write(json.dumps(job) + "\n")
            self.process.stdin.flush()
            line = self.process.stdout.readline()
        except OSError:
            line = ""
        if not line:
            raise LaneGone("lane %d ended (exit %s) in %s" % (self.number, self.process.poll(), job))
        return json.loads(line)

    def close(self):
        # Its end of input ends the lane, which stops its Wine server and display.
        try:
            self.process.stdin.close()
        except OSError:
            pass
        try:
            self.process.wait(timeout=120)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def run_jobs(lanes, jobs, arrived):
    """Runs jobs, in their order, each on the next free lane, and hands each
    answer to arrived(index, answer). A job whose lane ended, or that no lane
    was left for, gets an error answer."""
    pending = queue.Queue()
    for index, job in enumerate(jobs):
        pending.put((index, job))

    def serve(lane):
        while True:
            try:
                index, job = pending.get_nowait()
            except queue.Empty:
                return
            try:
                arrived(index, lane.run(job))
            except LaneGone as gone:
                arrived(index, {"error": str(gone)})
                return

    threads = [threading.Thread(target=serve, args=(lane,)) for lane in lanes]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    while not pending.empty():
        index, job = pending.get_nowait()
        arrived(index, {"error": "not run: every lane ended"})


class Tally:
    """What the tests came to, each report printed as it comes."""

    def __init__(self):
        self.passed = self.failed = 0
        self.lock = threading.Lock()

    def add(self, report, run, failed, skipped):
        with self.lock:
            sys.stderr.write(report)
            sys.stderr.flush()
            self.failed += failed
            self.passed += run - failed - skipped

    def add_answer(self, test_id, answer):
        if "error" in answer:
            self.add("%s ... ERROR\n%s\n" % (test_id, answer["error"]), 1, 1, 0)
        else:
            self.add(answer["report"], answer["run"], answer["failed"], answer["skipped"])

    def run_here(self, test):
        stream = _Stream()
        result = _run_into(test, stream)
        self.add(stream.getvalue(), result.testsRun, len(result.failures) + len(result.errors), len(result.skipped))


def run(phases, configuration):
    """Runs phases, each a list of (test id, test) and each done before the next
    starts, on the lanes. Returns (passed, failed)."""
    tally = Tally()
    phase_jobs = []
    for phase in phases:
        # (job, test id, test): the tests first, the calls after them (the
        # fault table's rows, short ones, fill the end).
        tests = [({"test": test_id}, test_id, test) for test_id, test in phase if not _calls(test)]
        calls = [({"call": call}, test_id, test) for test_id, test in phase for call in _calls(test)]
        phase_jobs.append((phase, tests + calls))
    lanes = [Lane(n, configuration) for n in range(1, min(LANES, max(len(jobs) for _, jobs in phase_jobs)) + 1)]
    try:
        for phase, jobs in phase_jobs:
            answers = [None] * len(jobs)

            def arrived(index, answer):
                answers[index] = answer
                job, test_id, _ = jobs[index]
                if "test" in job:
                    tally.add_answer(test_id, answer)

            run_jobs(lanes, [job for job, _, _ in jobs], arrived)
            for test_id, test in phase:
                if _calls(test):
                    type(test).lane_results = [answer for answer, (_, _, owner) in zip(answers, jobs) if owner is test]
                    tally.run_here(test)
    finally:
        for lane in lanes:
            lane.close()
    return tally.passed, tally.failed


def _calls(test):
    return getattr(type(test), "lane_calls", None) or []


if __name__ == "__main__":
    lane_main(*sys.argv[1:])
