#!/usr/bin/env python3
"""Runs every ydump dump, and ydump symdb (the symbol database's answers), on every committed ELF
fixture and compares a SHA-256 digest of each output (standard output, standard error without
the figures of timing lines, and exit status) with the digests recorded in a checked-in file, so that any change of an answer shows.

  dump_digests.py YDUMP DIGESTS SOURCE_ROOT [--update]

The fixtures are named relative to SOURCE_ROOT (the commands run there), so the outputs do not
depend on the checkout's folder. --update rewrites DIGESTS from this build's outputs: for a
change of output that is intended, and only after reading the difference.
"""
import concurrent.futures
import hashlib
import os
import re
import subprocess
import sys

# The parser's timing lines on standard error: their figures differ from run to run.
TIMING = re.compile(rb"(in ms: |init time: )\d+")

COMMANDS = ["sections", "segments", "symbols", "funcs", "lines", "units", "dies", "frames",
            "rules", "regrules", "ranges", "loclists", "macros", "globals", "dwfuncs",
            "srclines", "symdb"]


def fixtures(root):
    found = []
    for folder, _, names in os.walk(os.path.join(root, "tests", "fixtures")):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                if f.read(4) == b"\x7fELF":
                    found.append(os.path.relpath(path, root))
    return sorted(found)


def digest(ydump, root, command, path):
    # A fixed hash seed, so that an answer that came to follow a hash's order would show as a
    # changed digest here rather than as a digest that changes from run to run.
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QT_HASH_SEED="0")
    result = subprocess.run([ydump, command, path], cwd=root, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=600)
    h = hashlib.sha256()
    h.update(result.stdout)
    h.update(b"\0stderr\0" + TIMING.sub(rb"\1N", result.stderr))
    h.update(b"\0status %d" % result.returncode)
    return h.hexdigest(), len(result.stdout)


def main():
    ydump, digests, root = sys.argv[1:4]
    update = "--update" in sys.argv[4:]
    jobs = [(path, command) for path in fixtures(root) for command in COMMANDS]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        results = pool.map(lambda job: digest(ydump, root, job[1], job[0]), jobs)
        got = {"%s %s" % job: result for job, result in zip(jobs, results)}
    if update:
        with open(digests, "w") as f:
            for key in sorted(got):
                f.write("%s %s\n" % (got[key][0], key))
        print("wrote %d digests to %s" % (len(got), digests))
        return 0
    want = {}
    with open(digests) as f:
        for line in f:
            value, key = line.rstrip("\n").split(" ", 1)
            want[key] = value
    bad = 0
    for key in sorted(set(got) | set(want)):
        if key not in want:
            print("new output, no recorded digest: %s" % key)
        elif key not in got:
            print("recorded output no longer made: %s" % key)
        elif got[key][0] != want[key]:
            print("output changed: %s (%d bytes)" % (key, got[key][1]))
        else:
            continue
        bad += 1
    if bad:
        print("%d of %d outputs differ from %s; if the change is intended, rerun with --update"
              % (bad, len(got), digests))
        return 1
    print("all %d outputs match" % len(got))
    return 0


if __name__ == "__main__":
    sys.exit(main())
