#!/usr/bin/env python3
"""Sets the function that ydump addr2line names beside addr2line's (the innermost inlined
instance first) at every row address of the live sequences of a file's decoded line table (as
addr2line_rows.py reads them: a sequence of code the linker dropped starts at 0, below the
code), and fails on a difference that is not a row of the accepted-differences file, or on a
row of that file for this fixture that no longer differs. Two names of function symbols at one
address (aliases such as __aeabi_dadd and __adddf3) are the same function. Rows: FIXTURE
ADDRESS ADDR2LINE'S OURS.

    addr2line_funcs.py YDUMP ADDR2LINE READELF DIFFS FILE
"""
import os
import subprocess
import sys

from addr2line_rows import functions, sequences


def run(args):
    return subprocess.run(args, check=True, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL).stdout.decode('utf-8', 'replace')


def funcs(args):
    """address -> function of addr2line -a -f's three-line answers."""
    lines = run(args).splitlines()
    return {int(lines[i], 16): lines[i + 1] for i in range(0, len(lines) - 2, 3)}


def alias_addrs(nm, path):
    """name -> address (the Thumb bit cleared) of every function symbol, from the nm beside
    addr2line."""
    out = {}
    for text in run([nm, path]).splitlines():
        w = text.split()
        if len(w) == 3 and w[1] in 'TtWw':
            out[w[2]] = int(w[0], 16) & ~1
    return out


def main():
    ydump, tool, readelf, diffs, path = sys.argv[1:6]
    lowest = min(f[0] for f in functions(readelf, path))
    addrs = sorted({'%#x' % row[2] for seq in sequences(readelf, path) if seq[0][2] >= lowest
                    for row in seq})
    if not addrs:
        print('no line rows in ' + path)
        return 1
    ref = funcs([tool, '-a', '-f', '-e', path] + addrs)
    ours = funcs([ydump, 'addr2line', path] + addrs)
    nm = os.path.join(os.path.dirname(tool), os.path.basename(tool).replace('addr2line', 'nm'))
    at = alias_addrs(nm, path)
    name = os.path.basename(path)
    found = {(name, a, ref[a], ours.get(a)) for a in ref
             if ref[a] != ours.get(a) and not (ref[a] in at and at[ref[a]] == at.get(ours.get(a)))}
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
