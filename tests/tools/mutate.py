#!/usr/bin/env python3
"""Plants single-point faults in the library, one at a time, and runs the native suite
after each: a fault the suite does not catch shows a hole in the tests.

Each fault is applied to a scratch copy of the tree, never to the work tree.  Every worker
keeps one scratch copy, configured and built once; a fault rewrites one file, ninja
rebuilds what that file touches, ctest stops at the first failing test, and the file is
written back (with a fresh mtime, so the next build rebuilds it too).

A fault runs first the one test that caught it last time (tests/mutation/catchers.txt, a
hint that only orders the work): when that test fails the fault is caught, otherwise the
whole suite runs as for a fault without a hint.  --record writes the file anew from the
run, with the test that caught each fault.

"passed" means the suite caught the fault: a test failed.  A fault that does not compile
is a fault of the table, not a catch, and counts as failed, as does an anchor that is not
found exactly once.  The last line is "N passed, M failed"; the exit status is 0 only when
every fault passed.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
DEFAULT_TABLE = ROOT / "tests" / "mutation" / "faults.txt"
DEFAULT_CATCHERS = ROOT / "tests" / "mutation" / "catchers.txt"
COPY_IGNORE = shutil.ignore_patterns("build", ".git", ".cache", "__pycache__")


@dataclass
class Fault:
    number: int
    file: str
    what: str
    find: str
    replace: str
    line: int  # where the fault starts in the table, for messages


def unescape(text):
    return text.replace("\\n", "\n")


def parse_table(path):
    """Blocks of "file:", "what:", "find:", "replace:" lines; "#" lines are comments.
    In find and replace text, \\n stands for a line break."""
    faults, current, errors = [], {}, []

    def close():
        if not current:
            return
        missing = [k for k in ("file", "what", "find", "replace") if k not in current]
        if missing:
            errors.append(f"{path}:{current['line']}: fault lacks {', '.join(missing)}")
        else:
            faults.append(Fault(len(faults) + 1, current["file"], current["what"],
                                unescape(current["find"]), unescape(current["replace"]),
                                current["line"]))
        current.clear()

    for number, raw in enumerate(path.read_text().splitlines(), 1):
        text = raw.strip()
        if not text or text.startswith("#"):
            continue
        key, sep, value = raw.partition(":")
        key = key.strip()
        if not sep or key not in ("file", "what", "find", "replace"):
            errors.append(f"{path}:{number}: not a fault line: {raw}")
            continue
        value = value[1:] if value.startswith(" ") else value
        if key == "file":
            close()
            current["line"] = number
        elif not current:
            errors.append(f"{path}:{number}: {key} before file")
            continue
        if key in current:
            errors.append(f"{path}:{number}: {key} twice in one fault")
        current[key] = value
    close()
    return faults, errors


def fault_key(fault):
    """What names a fault across edits of the table: its file and what it breaks."""
    return f"{fault.file}\t{fault.what}"


def read_catchers(path):
    """{fault key: (ctest name, case)} from lines "FILE<TAB>WHAT<TAB>TEST[<TAB>CASE]"; none
    when missing."""
    catchers = {}
    if path.is_file():
        for line in path.read_text().splitlines():
            parts = line.split("\t")
            if len(parts) in (3, 4) and not line.startswith("#"):
                catchers[f"{parts[0]}\t{parts[1]}"] = (parts[2], parts[3] if len(parts) > 3
                                                         else "")
    return catchers


def write_catchers(path, faults, results):
    lines = ["# The test that caught each fault of faults.txt in the last recorded run of",
             "# mutate.py --record: FILE, WHAT, TEST and the case of it that failed first,",
             "# tab-separated.  Only a hint of which test to run first (and which of its",
             "# cases); a stale line costs one test run and nothing else."]
    for fault in faults:
        passed, note, case = results.get(fault.number, (False, "", ""))
        if passed and note.startswith("caught by "):
            lines.append(f"{fault_key(fault)}\t{note[len('caught by '):]}" +
                         (f"\t{case}" if case else ""))
    path.write_text("\n".join(lines) + "\n")


def check_anchor(fault, tree):
    target = tree / fault.file
    if not target.is_file():
        return f"no file {fault.file}"
    count = target.read_text().count(fault.find)
    if count != 1:
        return f"anchor found {count} times in {fault.file}"
    if fault.find == fault.replace:
        return "replacement equals the anchor"
    return None


# The table-driven tests stop at their first failing case: a fault needs only one.
TEST_ENVIRONMENT = dict(os.environ, VELMAR3_TESTS_FAIL_FAST="1")


def run(command, cwd, log, extra=None):
    result = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, env=dict(TEST_ENVIRONMENT, **(extra or {})))
    log.append(result.stdout)
    return result.returncode


class Worker:
    def __init__(self, index, base, build_jobs):
        self.tree = base / f"tree{index}"
        self.build_jobs = build_jobs

    def prepare(self):
        shutil.copytree(ROOT, self.tree, ignore=COPY_IGNORE, symlinks=True)
        log = []
        if run(["cmake", "--preset", "native"], self.tree, log) != 0 or \
                run(["cmake", "--build", "--preset", "native", "-j", str(self.build_jobs)],
                    self.tree, log) != 0:
            raise RuntimeError("the unchanged tree does not build:\n" + "".join(log))
        log = []
        if self.test(log) != 0:
            raise RuntimeError("the unchanged tree fails its tests:\n" + "".join(log)[-4000:])

    def test(self, log):
        return run(["ctest", "--test-dir", "build/native", "--stop-on-failure", "-j", "4",
                    "--timeout", "60", "--output-on-failure"], self.tree, log)

    def test_one(self, name, case, log):
        """True when the test of that exact name ran and failed; case: the one of its runs
        to take first."""
        pattern = "^" + "".join(c if c.isalnum() or c == "_" else "\\" + c for c in name) + "$"
        out = []
        run(["ctest", "--test-dir", "build/native", "-R", pattern, "--timeout", "60",
             "--output-on-failure"],
            self.tree, out, {"VELMAR3_TESTS_FIRST": case} if case else None)
        log.extend(out)
        return caught_by("".join(out)) != "caught"

    def try_fault(self, fault, hint=None):
        """Returns (passed, note, case); hint: (the test to run first, its case); case: the
        first case that failed."""
        target = self.tree / fault.file
        original = target.read_text()
        target.write_text(original.replace(fault.find, fault.replace, 1))
        log = []
        try:
            if run(["cmake", "--build", "--preset", "native", "-j", str(self.build_jobs)],
                   self.tree, log) != 0:
                return False, "does not compile (a fault of the table)", ""
            if hint and self.test_one(hint[0], hint[1], log):
                return True, caught_by("".join(log)), failed_case("".join(log))
            if self.test(log) != 0:
                return True, caught_by("".join(log)), failed_case("".join(log))
            return False, "survived: every test passed", ""
        finally:
            target.write_text(original)
            now = os.stat(target).st_mtime_ns
            os.utime(target, ns=(now, now))


def caught_by(output):
    for text in output.splitlines():
        if "***Failed" in text or "(Failed)" in text or "***Exception" in text or \
                "***Timeout" in text:
            return "caught by " + text.split(":", 1)[-1].split("...")[0].strip()
    return "caught"


def failed_case(output):
    """The first case a table-driven test names in a "FAIL " line of its output."""
    for text in output.splitlines():
        if text.startswith("FAIL "):
            return text[5:].strip()
    return ""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("table", nargs="?", type=Path, default=DEFAULT_TABLE)
    parser.add_argument("-j", "--jobs", type=int, default=0,
                        help="scratch copies run in parallel "
                             "(default: half the cores this process may use)")
    parser.add_argument("--only", type=int, action="append",
                        help="run only this fault number (repeatable)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch copies")
    parser.add_argument("--check", action="store_true",
                        help="only check the table's anchors, build nothing")
    parser.add_argument("--catchers", type=Path, default=DEFAULT_CATCHERS,
                        help="the tests that caught each fault last time (default: %(default)s)")
    parser.add_argument("--record", action="store_true",
                        help="write --catchers anew from this run (with every fault)")
    args = parser.parse_args()

    faults, errors = parse_table(args.table)
    for fault in faults:
        problem = check_anchor(fault, ROOT)
        if problem:
            errors.append(f"{args.table}:{fault.line}: fault {fault.number}: {problem}")
    if errors:
        print("\n".join(errors))
        print(f"0 passed, {len(faults)} failed")
        return 1
    if args.check:
        print(f"{len(faults)} faults, every anchor found exactly once")
        return 0
    if args.only:
        faults = [f for f in faults if f.number in args.only]
    catchers = read_catchers(args.catchers)

    # The cores this process may run on (taskset, cgroups), not the machine's.
    cores = len(os.sched_getaffinity(0)) or 1
    jobs = args.jobs or max(1, min(len(faults), cores // 2))
    build_jobs = max(2, cores // jobs)
    base = Path(tempfile.mkdtemp(prefix="velmar3-mutate-"))
    workers = [Worker(i, base, build_jobs) for i in range(jobs)]
    pending = list(reversed(faults))
    results = {}
    lock = threading.Lock()
    failures = []

    def work(worker):
        try:
            worker.prepare()
        except RuntimeError as error:
            with lock:
                failures.append(str(error))
            return
        while True:
            with lock:
                if not pending:
                    return
                fault = pending.pop()
            passed, note, case = worker.try_fault(fault, catchers.get(fault_key(fault)))
            with lock:
                results[fault.number] = (passed, note, case)
                mark = "caught  " if passed else "SURVIVED"
                print(f"{mark} {fault.number:3d} {fault.file}: {fault.what} -- {note}",
                      flush=True)

    print(f"{len(faults)} faults, {jobs} scratch copies under {base}", flush=True)
    threads = [threading.Thread(target=work, args=(w,)) for w in workers]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if not args.keep:
        shutil.rmtree(base, ignore_errors=True)
    if failures:
        print(failures[0])
    if args.record and not args.only:
        write_catchers(args.catchers, faults, results)
    passed = sum(1 for ok, _, _ in results.values() if ok)
    failed = len(faults) - passed
    print(f"{passed} passed, {failed} failed")
    return 0 if failed == 0 and not failures else 1


if __name__ == "__main__":
    sys.exit(main())
