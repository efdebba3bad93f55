#!/usr/bin/env python3
"""Runs ydump symdb (every answer of the symbol database, and its lists in their own order) on
every committed ELF fixture in processes of different hash seeds and fails on any difference,
so that no answer, list or name resolution follows the order of a seeded hash table.

  hash_seed.py YDUMP SOURCE_ROOT

Qt takes QT_HASH_SEED=0 as a fixed seed and draws a new random seed in every process where the
variable is unset (it ignores any other value): one run with the fixed seed is set beside two
with random seeds.
"""
import concurrent.futures
import os
import re
import subprocess
import sys

# The parser's timing lines on standard error: their figures differ from run to run.
TIMING = re.compile(rb"(in ms: |init time: |after ms: )\d+|\d+\.\d+ ms")
RUNS = [{"QT_HASH_SEED": "0"}, {}, {}]


def fixtures(root):
    found = []
    for folder, _, names in os.walk(os.path.join(root, "tests", "fixtures")):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                if f.read(4) == b"\x7fELF":
                    found.append(os.path.relpath(path, root))
    return sorted(found)


def output(ydump, root, path, seed):
    env = {k: v for k, v in os.environ.items() if k != "QT_HASH_SEED"}
    env.update(seed, QT_QPA_PLATFORM="offscreen")
    result = subprocess.run([ydump, "symdb", path], cwd=root, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=600)
    return result.returncode, result.stdout, TIMING.sub(b"N", result.stderr)


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a.split(b"\n"), b.split(b"\n"))):
        if x != y:
            return "line %d:\n  %s\n  %s" % (i + 1, x.decode(errors="replace")[:300],
                                             y.decode(errors="replace")[:300])
    return "in length"


def main():
    ydump, root = sys.argv[1:3]
    jobs = [(path, i) for path in fixtures(root) for i in range(len(RUNS))]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(lambda job: output(ydump, root, job[0], RUNS[job[1]]), jobs))
    got = {}
    for (path, i), result in zip(jobs, results):
        got.setdefault(path, []).append(result)
    bad = 0
    for path, runs in sorted(got.items()):
        for run in runs[1:]:
            if run != runs[0]:
                part = 1 if run[1] != runs[0][1] else 2
                print("%s: a random hash seed changes the output, %s" %
                      (path, first_difference(runs[0][part], run[part])))
                bad += 1
                break
    print("%d fixtures, %d runs each: %d differ" % (len(got), len(RUNS), bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
