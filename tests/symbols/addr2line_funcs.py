#!/usr/bin/env python3
"""Sets the function that ydump addr2line names beside addr2line's (the innermost inlined
instance first) at every row address of a file's decoded line table, and fails on a difference
that is not a row of the accepted-differences file, or on a row of that file for this fixture
that no longer differs. Rows: FIXTURE ADDRESS ADDR2LINE'S OURS.

    addr2line_funcs.py YDUMP ADDR2LINE READELF DIFFS FILE
"""
import os
import subprocess
import sys


def run(args):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL).stdout.decode('utf-8', 'replace')


def funcs(args):
    """address -> function of addr2line -a -f's three-line answers."""
    lines = run(args).splitlines()
    return {int(lines[i], 16): lines[i + 1] for i in range(0, len(lines) - 2, 3)}


def main():
    ydump, tool, readelf, diffs, path = sys.argv[1:6]
    addrs = sorted({w[2] for w in (t.split() for t in
                                   run([readelf, '--debug-dump=decodedline', '-W', path]).splitlines())
                    if len(w) >= 3 and w[2].startswith('0x')})
    if not addrs:
        print('no line rows in ' + path)
        return 1
    ref = funcs([tool, '-a', '-f', '-e', path] + addrs)
    ours = funcs([ydump, 'addr2line', path] + addrs)
    name = os.path.basename(path)
    found = {(name, a, ref[a], ours.get(a)) for a in ref if ref[a] != ours.get(a)}
    accepted = set()
    with open(diffs) as f:
        for text in f:
            w = text.split()
            if len(w) == 4 and w[0] == name:
                accepted.add((w[0], int(w[1], 16), w[2], w[3]))
    status = 0
    for row in sorted(found - accepted, key=lambda r: r[1]):
        print('new difference: %s 0x%x %s %s' % row)
        status = 1
    for row in sorted(accepted - found, key=lambda r: r[1]):
        print('no longer differs (remove the row): %s 0x%x %s %s' % row)
        status = 1
    print('%d addresses, %d accepted differences' % (len(ref), len(found & accepted)))
    return status


if __name__ == '__main__':
    sys.exit(main())
